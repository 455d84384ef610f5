#include "presentation/appearance.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStringDecoder>
#include <filesystem>
#include <map>

#include "platform/failure.h"
#include "platform/paths.h"
#include "ui/controls.h"

// Outside any namespace, as Q_INIT_RESOURCE requires; the icons live in a static library,
// so nothing would pull them in otherwise.
static void initIconResources() {
    Q_INIT_RESOURCE(quorvane_icons);
}

namespace quorvane {

namespace {

constexpr int kInvalidFileFormat = 321;
// A style sheet this large takes seconds and gigabytes to apply; no skin needs it.
constexpr qint64 kMaxSkinBytes = 1024 * 1024;

// The colour the style paints buttons and dialogs with.
QColor buttonFace() {
    return QApplication::palette().color(QPalette::Button);
}

void setBackColour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

// The plain controls: the list, the buttons and the progress bar keep their colours.
bool takesBackColour(const QWidget& widget) {
    return qobject_cast<const QRadioButton*>(&widget) || qobject_cast<const QCheckBox*>(&widget) ||
           qobject_cast<const QGroupBox*>(&widget) || qobject_cast<const QLabel*>(&widget);
}

QString readSkin(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        const int number = file.error() == QFileDevice::PermissionsError ? errnum::kPermissionDenied
                                                                         : errnum::kFileNotFound;
        throw Failure(number, "Skin file could not be read: " + path + ": " +
                                  file.errorString().toStdString());
    }
    // One byte more than a skin may have tells a file that is too large, even one that grows.
    const QByteArray bytes = file.read(kMaxSkinBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        throw Failure(errnum::kPermissionDenied, "Skin file could not be read: " + path + ": " +
                                                     file.errorString().toStdString());
    }
    if (bytes.size() > kMaxSkinBytes) {
        throw Failure(kInvalidFileFormat,
                      "Skin file is larger than 1 MB, too large for a style sheet: " + path);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError() || bytes.contains('\0')) {
        throw Failure(kInvalidFileFormat, "Skin file is not a style sheet: " + path);
    }
    return text;
}

// One filter for every surface that reacts to the pointer. Moves that a child passes up to
// its parent are ignored, so only the surface actually under the pointer counts.
class PointerHandlers : public QObject {
  public:
    PointerHandlers(QWidget& form, PointerControl& pointer) : QObject(&form), pointer_(pointer) {}

    void watch(QWidget* surface, int state, bool ownAreaOnly) {
        if (!surface) {
            return;
        }
        surfaces_[surface] = {state, ownAreaOnly};
        surface->setMouseTracking(true);
        surface->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseMove) {
            return false;
        }
        const auto found = surfaces_.find(watched);
        if (found == surfaces_.end()) {
            return false;
        }
        const Surface& surface = found->second;
        if (surface.ownAreaOnly) {
            const auto* widget = static_cast<QWidget*>(watched);
            const auto* move = static_cast<QMouseEvent*>(event);
            if (widget->childAt(move->position().toPoint())) {
                return false;
            }
        }
        const int state = pointer_.pointer();
        if (state != pointer::kHourglass && state != surface.state) {
            pointer_.setPointer(surface.state);
        }
        return false;
    }

  private:
    struct Surface {
        int state;
        bool ownAreaOnly;
    };
    PointerControl& pointer_;
    std::map<QObject*, Surface> surfaces_;
};

}  // namespace

bool IsNormalFile(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path file = toFsPath(path);
    const auto status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::is_regular_file(status)) {
        return false;
    }
    return !fromFsPath(file.filename()).starts_with('.');
}

void ApplySkin(QWidget& form, const std::string& programFolder) {
    const std::string skinPath = programFolder + kSeparator + "x" + kSeparator + "o.cjs";
    if (!IsNormalFile(skinPath)) {
        return;
    }
    const QColor face = buttonFace();
    setBackColour(form, face);
    for (QWidget* control : form.findChildren<QWidget*>()) {
        if (control->window() == &form && takesBackColour(*control)) {
            setBackColour(*control, face);
        }
    }
    // The colours stay even when the skin itself fails.
    form.setStyleSheet(readSkin(skinPath));
}

void InstallPointerHandlers(QWidget& form, PointerControl& pointer) {
    auto* handlers = new PointerHandlers(form, pointer);
    const auto named = [&form](const char* name) {
        return form.findChild<QWidget*>(QString::fromLatin1(name));
    };
    for (const char* button :
         {"PushButton1", "PushButton2", "PushButton3", "PushButton4", "PushButton5"}) {
        handlers->watch(named(button), pointer::kCustom, false);
    }
    handlers->watch(&form, pointer::kDefault, true);
    handlers->watch(named("Frame1"), pointer::kDefault, true);
    // The whole list control: its items area, header and scroll bars.
    if (QWidget* list = named("ListView1")) {
        handlers->watch(list, pointer::kDefault, false);
        for (QWidget* part : list->findChildren<QWidget*>()) {
            handlers->watch(part, pointer::kDefault, false);
        }
    }
}

QIcon ProgramIcon() {
    static const bool loaded = (initIconResources(), true);
    (void)loaded;
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/quorvane-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace quorvane
