/*
 * Makes the given Qt services the ones ui::install sets up for the run.
 */
#include "app/run_services.h"

#include "widgets/qt_services.h"

void install_run_services(ui::qt_services& qt) { ui::install(&qt); }
