#include "widgets/qt_services.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFrame>
#include <QHeaderView>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMargins>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

#include "core/device/link_owner.h"
#include "widgets/c_dlg_progressbar.h"
#include "widgets/fit_texts.h"
#include "widgets/window_place.h"

namespace ui {

namespace {

// A box or dialog shown while the progress dialog is up belongs to a transfer that is still
// running (a warning with Ignore and Cancel, a failed piece): its event loop keeps the link
// timer off the link as the transfer's own passes do, so that the transfer's next request
// meets no status request of the timer.
class transfer_box {
public:
    explicit transfer_box(const QPointer<c_dlg_progressbar>& progress)
        : busy_(link_holder::transfer, progress && progress->isVisible())
    {
    }

private:
    link_hold busy_;
};

// The width a cell of `view` needs to show `text` whole, as its items are drawn.
int item_width(const QTreeView* view, const QString& text)
{
    QStyleOptionViewItem o;
    o.initFrom(view->viewport());
    o.font = view->font();
    o.fontMetrics = QFontMetrics(o.font);
    o.features = QStyleOptionViewItem::HasDisplay;
    o.text = text;
    o.displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    return view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &o, QSize(), view).width();
}

// The widest text of the file list's Size and Date Modified columns, as the folder's model
// writes them (the system locale's data size and short date and time): sized from these
// before the folder is loaded, the columns show every size and date whole.
int widest_size_text(const QTreeView* view)
{
    const QLocale locale = QLocale::system();
    int widest = 0;
    for (qint64 unit = 1; unit > 0 && unit <= (qint64(1) << 50); unit <<= 10)
        widest = std::max(widest, item_width(view, locale.formattedDataSize(unit * 1024 - 1)));
    return widest;
}

int widest_date_text(const QTreeView* view)
{
    const QLocale locale = QLocale::system();
    const int year = QDate::currentDate().year();
    int widest = 0;
    for (int month = 1; month <= 12; ++month)
        for (int hour : {10, 22})
            widest = std::max(widest, item_width(view, locale.toString(QDateTime(QDate(year, month, 28), QTime(hour, 58, 58)),
                                                                      QLocale::ShortFormat)));
    return widest;
}

// The parts of a file dialog that fit_file_dialog sizes.
struct file_dialog_parts {
    QAbstractItemView* side = nullptr;
    QTreeView* files = nullptr;
    QSplitter* splitter = nullptr;

    explicit file_dialog_parts(QFileDialog* d)
        : side(d->findChild<QAbstractItemView*>(QStringLiteral("sidebar"))),
          files(d->findChild<QTreeView*>(QStringLiteral("treeView"))),
          splitter(d->findChild<QSplitter*>(QStringLiteral("splitter")))
    {
    }
    bool ok() const { return side && files && splitter && splitter->count() == 2 && files->header()->count() == 4; }
};

// The available size of the dialog's screen; empty without one.
QSize file_dialog_screen(const QFileDialog* d)
{
    QScreen* on = QGuiApplication::primaryScreen();
    if (const QWidget* parent = d->parentWidget())
        if (QScreen* s = QGuiApplication::screenAt(parent->window()->geometry().center()))
            on = s;
    if (!on)
        return QSize();
    return on->availableGeometry().size();
}

// Room for the window manager's frame.
constexpr QSize frame_room(32, 64);

// Once the folder's entries are there: a column that holds a wider text than it was sized
// for widens to it, the dialog with it as far as its screen allows, then the names give up
// what is still missing.
void widen_to_entries(QFileDialog* d)
{
    const file_dialog_parts p(d);
    if (!p.ok() || !p.files->isVisible())
        return;
    QHeaderView* header = p.files->header();
    int grown = 0;
    // Through the base, where the entries' width is public.
    const QAbstractItemView* view = p.files;
    for (int c = 1; c < header->count(); ++c) {
        const int want = view->sizeHintForColumn(c);
        if (want > header->sectionSize(c)) {
            grown += want - header->sectionSize(c);
            header->resizeSection(c, want);
        }
    }
    if (grown == 0)
        return;
    const int over = header->length() - p.files->viewport()->width();
    if (over <= 0)
        return;
    const int wider = std::min(over, std::max(0, file_dialog_screen(d).width() - frame_room.width() - d->width()));
    if (wider > 0) {
        const QList<int> sizes = p.splitter->sizes();
        d->resize(d->width() + wider, d->height());
        p.splitter->setSizes({sizes.value(0), sizes.value(1) + wider});
    }
    if (over > wider)
        header->resizeSection(0, std::max(header->sectionSizeHint(0), header->sectionSize(0) - (over - wider)));
}

// Qt's own file dialog opens at a size that cuts the names of its side bar and all but the
// first column of its file list (Size, Type, Date Modified), which is what one looks at to
// choose among a controller's programs; and it sizes those columns before the folder's
// entries are loaded. Its first show makes the columns wide enough for every size and date
// and the dialog wide enough for the side bar's names and every column, within the screen;
// a folder whose entries need more widens them when it is loaded. After that it keeps the
// size the user gives it.
void fit_file_dialog(QFileDialog* d)
{
    const file_dialog_parts p(d);
    if (!p.ok())
        return;
    QAbstractItemView* side = p.side;
    QTreeView* files = p.files;
    QSplitter* splitter = p.splitter;
    // Sizes from what the parts hold, not from their present widths: the dialog was never
    // laid out before its first show.
    const auto across = [](const QWidget* w) {
        const QMargins m = w->layout() ? w->layout()->contentsMargins() : QMargins();
        const auto* frame = qobject_cast<const QFrame*>(w);
        return m.left() + m.right() + (frame ? 2 * frame->frameWidth() : 0);
    };
    d->ensurePolished();
    QHeaderView* header = files->header();
    for (int c = 0; c < header->count(); ++c)
        header->resizeSection(c, std::max(header->sectionSize(c), header->sectionSizeHint(c)));
    // Size and Date Modified, as the model names them: 1 and 3.
    header->resizeSection(1, std::max(header->sectionSize(1), widest_size_text(files)));
    header->resizeSection(3, std::max(header->sectionSize(3), widest_date_text(files)));
    const int bar = files->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, files);
    const int side_width = side->sizeHintForColumn(0) + 2 * side->frameWidth() + bar;
    // The list's part of the splitter holds the list (and its preview) in a frame.
    const int list_part = header->length() + bar + 2 * files->frameWidth() + across(splitter->widget(1));
    const int around = across(d) + splitter->handleWidth();
    const QSize screen = file_dialog_screen(d);
    if (screen.isEmpty())
        return;
    const QSize room = screen - frame_room;
    const int wanted = around + side_width + list_part;
    const int width = std::min(room.width(), std::max(d->width(), wanted));
    // On a small screen the names give up what is missing, and the other columns stay whole.
    if (wanted > width)
        header->resizeSection(0, std::max(header->sectionSizeHint(0), header->sectionSize(0) - (wanted - width)));
    const int height = std::min(room.height(), std::max(d->height(), screen.height() * 2 / 3));
    d->resize(width, height);
    splitter->setSizes({side_width, width - around - side_width});
    // The entries come from a thread after the show; the check runs once they are in.
    if (auto* model = qobject_cast<QFileSystemModel*>(files->model())) {
        auto* pending = new QTimer(d);
        pending->setSingleShot(true);
        pending->setInterval(0);
        QObject::connect(pending, &QTimer::timeout, d, [d] { widen_to_entries(d); });
        const auto later = [pending] { pending->start(); };
        QObject::connect(model, &QFileSystemModel::directoryLoaded, pending, later);
        QObject::connect(model, &QAbstractItemModel::rowsInserted, pending, later);
        QObject::connect(model, &QAbstractItemModel::dataChanged, pending, later);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, pending, later);
    }
}

}  // namespace

qt_services::qt_services() = default;

qt_services::~qt_services()
{
    // Services kept in a static outlive the application object; a widget must not.
    if (QApplication::instance()) {
        delete ownProgress_;
        delete busy_;
    }
}

void qt_services::set_progress_dialog(c_dlg_progressbar* dialog) { progress_ = dialog; }

c_dlg_progressbar* qt_services::progress_dialog()
{
    if (!progress_) {
        ownProgress_ = new c_dlg_progressbar;
        progress_ = ownProgress_;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, ownProgress_, [d = ownProgress_] { delete d; });
    }
    return progress_;
}

int qt_services::message(box_kind kind, const QString& title, const QString& text, int buttons,
                         int default_button)
{
    transfer_box in_transfer(progress_);
    const auto sb = QMessageBox::StandardButtons(buttons);
    const auto def = QMessageBox::StandardButton(default_button);
    switch (kind) {
    case box_kind::critical:
        return QMessageBox::critical(nullptr, title, text, sb, def);
    case box_kind::warning:
        return QMessageBox::warning(nullptr, title, text, sb, def);
    case box_kind::information:
        return QMessageBox::information(nullptr, title, text, sb, def);
    case box_kind::question:
        return QMessageBox::question(nullptr, title, text, sb, def);
    }
    return ok;
}

int qt_services::choose(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
                        int cancel_index)
{
    transfer_box in_transfer(progress_);
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> made;
    for (int i = 0; i < buttons.size(); ++i)
        made << static_cast<QAbstractButton*>(box.addButton(buttons[i], i == cancel_index ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
    box.exec();
    const int index = made.indexOf(box.clickedButton());
    return index < 0 ? cancel_index : index;
}

void qt_services::progress_begin(const QString& title)
{
    c_dlg_progressbar* d = progress_dialog();
    d->setWindowTitle(title);
    d->setValue(1);
    d->show();
    process_events();
}

void qt_services::progress_set(int percent)
{
    c_dlg_progressbar* d = progress_dialog();
    // One event pass per change, so that the bar repaints without slowing fast transfers.
    if (percent == d->value())
        return;
    d->setValue(percent);
    process_events();
}

int qt_services::progress_value() const { return progress_ ? progress_->value() : 0; }

void qt_services::progress_end()
{
    if (!progress_)
        return;
    progress_->hide();
}

// Between the requests of a transfer: repaint, but leave the user's input queued, so that no
// second flow starts from a click while this one runs. One pass over what is pending: with a
// time limit Qt goes on passing until the limit while timers keep firing, which made every
// block of a transfer wait out the limit. The link timer's tick may run inside the pass; the
// hold keeps it from sending or polling in the middle of the transfer.
void qt_services::process_events()
{
    link_hold busy(link_holder::transfer);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

namespace {

// One of Qt's own file dialogs, run as every dialog of the program is; the first selected
// file, or an empty string when the user cancelled.
QString run_file_dialog(services& s, QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter, QFileDialog::FileMode mode, QFileDialog::AcceptMode accept,
                        QFileDialog::Options options)
{
    QFileDialog d(parent, caption, dir, filter);
    d.setOptions(options | QFileDialog::DontUseNativeDialog);
    d.setFileMode(mode);
    d.setAcceptMode(accept);
    if (s.run_modal(&d) != QDialog::Accepted)
        return QString();
    return d.selectedFiles().value(0);
}

}  // namespace

QString qt_services::open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter)
{
    return run_file_dialog(*this, parent, caption, dir, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen,
                           {});
}

QString qt_services::save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter)
{
    return run_file_dialog(*this, parent, caption, dir, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave, {});
}

QString qt_services::append_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                      const QString& filter)
{
    return run_file_dialog(*this, parent, caption, dir, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave,
                           QFileDialog::DontConfirmOverwrite);
}

QString qt_services::existing_directory(QWidget* parent, const QString& caption, const QString& dir)
{
    return run_file_dialog(*this, parent, caption, dir, QString(), QFileDialog::Directory, QFileDialog::AcceptOpen,
                           QFileDialog::ShowDirsOnly);
}

int qt_services::run_modal(QWidget* dialog)
{
    transfer_box in_transfer(progress_);
    if (auto* d = qobject_cast<QDialog*>(dialog)) {
        // The program keeps many dialogs and runs them again. Shown anew, Qt centres a dialog
        // once more, now adding the window manager's frame it learnt at the first show, so
        // that each dialog came back a title bar lower than it stood (and a click aimed at it
        // missed). It goes back where it stood, or where the user left it.
        static const char* const stood_at = "tvx_stood_at";
        const QVariant stood = d->property(stood_at);
        if (stood.isValid() && !d->isVisible())
            place_where_it_stood(d, stood.toPoint());
        else if (auto* files = qobject_cast<QFileDialog*>(d); files && !stood.isValid())
            fit_file_dialog(files);
        const int result = d->exec();
        d->setProperty(stood_at, d->pos());
        // A file name typed and taken with Enter while the name completion's list was up
        // leaves that list on the screen when the dialog closes, catching the next click; the
        // program's file dialogs live on, so the list goes with them.
        for (QCompleter* c : d->findChildren<QCompleter*>())
            if (QAbstractItemView* list = c->popup())
                list->hide();
        return result;
    }
    qWarning("run_modal: not a dialog");
    return 0;
}

void qt_services::busy_show(const QString& title, const QString& text)
{
    // One parentless box, made at the first call and reused; modeless, so the work goes on.
    if (!busy_) {
        busy_ = new QMessageBox();
        busy_->setStandardButtons(QMessageBox::NoButton);
    }
    busy_->setWindowTitle(title);
    busy_->setText(text);
    busy_->setModal(false);
    busy_->show();
    process_events();
}

void qt_services::busy_hide()
{
    if (busy_)
        busy_->hide();
}

QString qt_services::text_line(QWidget* parent, const QString& title, const QString& label)
{
    QInputDialog d(parent);
    d.setWindowTitle(title);
    d.setLabelText(label);
    d.setTextEchoMode(QLineEdit::Normal);
    // The box is only as wide as its field (its layout sets its size from its parts); a
    // window manager would cut its title short.
    if (auto* field = d.findChild<QLineEdit*>())
        field->setMinimumWidth(window_title_width(&d));
    return run_modal(&d) == QDialog::Accepted ? d.textValue() : QString();
}

bool qt_services::choose_printer(QPrinter& printer)
{
    // A top-level dialog, without a parent window. On Linux it lists the CUPS printers and
    // offers printing to a PDF file.
    QPrintDialog dialog(&printer);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace ui
