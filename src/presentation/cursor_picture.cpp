#include <QFile>
#include <QPixmap>

#include "platform/failure.h"
#include "presentation/appearance.h"

namespace quorvane {

namespace {

int little16(const QByteArray& bytes, int offset) {
    return static_cast<unsigned char>(bytes[offset]) |
           (static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

}  // namespace

QCursor LoadCursorPicture(const std::string& path) {
    const QString file = QString::fromStdString(path);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        throw Failure(errnum::kFileNotFound, "File not found");
    }
    const QByteArray bytes = in.readAll();
    QPixmap picture;
    if (!picture.loadFromData(bytes, "CUR") && !picture.loadFromData(bytes)) {
        throw Failure(481, "Invalid picture");
    }
    // A .cur file starts with reserved 0, type 2 and the count, then the first entry, whose
    // bytes 4 to 7 are the hot spot.
    int hotX = -1;
    int hotY = -1;
    if (bytes.size() >= 22 && little16(bytes, 0) == 0 && little16(bytes, 2) == 2) {
        hotX = little16(bytes, 10);
        hotY = little16(bytes, 12);
    }
    return QCursor(picture, hotX, hotY);
}

}  // namespace quorvane
