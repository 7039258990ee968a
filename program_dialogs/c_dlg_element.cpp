/*
 * Runs element dialogs modally under a teach run id, and routes Ok, Cancel and closing through the
 * shared close rule.
 */
#include "program_dialogs/c_dlg_element.h"

#include "core/text/user_seam.h"
#include "state/link_state.h"

int c_dlg_element::run()
{
    // The id is valid only during run_modal. Afterwards teachRun_ is 0, so shows_run is false.
    const teach_run run;
    teachRun_ = run.id();
    running_ = true;
    const int r = ui::current().run_modal(this);
    running_ = false;
    teachRun_ = 0;
    return r;
}

void c_dlg_element::on_bn_Close_clicked()
{
    closeRule_.keep();
    close();
}

void c_dlg_element::on_bn_Cancel_clicked()
{
    closeRule_.discard();
    close();
}

void c_dlg_element::closeEvent(QCloseEvent* event)
{
    closeRule_.close_event(event, [this] { return form_differs(); }, [this] { take_over(); });
}
