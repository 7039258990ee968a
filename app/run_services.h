// The services through which a run of the program meets its user: boxes, file dialogs, the
// progress dialog. TarvixStudio installs Qt's own (run_services.cpp), so every box waits for
// its user. The copy of the program that tests start links the test harness's version
// instead, which can answer the boxes by itself.
#pragma once

namespace ui {
class qt_services;
}

void install_run_services(ui::qt_services& qt);
