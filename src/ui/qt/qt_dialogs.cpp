#include "ui/qt/qt_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QQueue>
#include <QSpacerItem>
#include <algorithm>

#include "platform/file_stat.h"
#include "platform/real_file_system.h"

namespace quorvane {

namespace {

QQueue<int>& scriptedAnswers() {
    static QQueue<int> answers;
    return answers;
}

QQueue<QString>& scriptedFolders() {
    static QQueue<QString> folders;
    return folders;
}

QList<QtDialogs::Shown>& shownLog() {
    static QList<QtDialogs::Shown> log;
    return log;
}

// The system's own bytes for a folder path that Qt gives back. Qt decodes file names as
// UTF-8 and turns bytes that are not into U+FFFD, so a folder whose name is not UTF-8 comes
// back as a path that does not exist. Each such name is found again among the names in the
// folder above it, decoded the same way; one that matches no name, or several, stays as Qt
// gave it, and the walk then names the folder it cannot read.
std::string systemPath(const QString& chosen) {
    const std::string text = chosen.toStdString();
    // Only a system whose paths start with "/" has names that are bytes.
    if (!chosen.contains(QChar::ReplacementCharacter) || !chosen.startsWith(QLatin1Char('/')) ||
        StatPath(text).known) {
        return text;
    }
    std::string path;
    for (const QString& name : chosen.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        std::string next = path + "/" + QFile::encodeName(name).toStdString();
        if (name.contains(QChar::ReplacementCharacter)) {
            int matches = 0;
            try {
                const auto folders = RealFileSystem().getFolder(path.empty() ? "/" : path);
                const auto subFolders = folders->subFolders();
                while (const auto sub = subFolders->next()) {
                    const std::string subName = sub->name();
                    if (QFile::decodeName(QByteArray::fromStdString(subName)) == name) {
                        next = path + "/" + subName;
                        ++matches;
                    }
                }
            } catch (const std::exception&) {
                // A folder that cannot be read leaves the name as Qt gave it.
            }
            if (matches != 1) {
                return text;
            }
        }
        path = std::move(next);
    }
    return path;
}

}  // namespace

void QtDialogs::setNextAnswer(int answer) {
    scriptedAnswers().enqueue(answer);
}
void QtDialogs::setNextFolder(const QString& folder) {
    scriptedFolders().enqueue(folder);
}

QList<QtDialogs::Shown> QtDialogs::takeShown() {
    QList<Shown> shown;
    shown.swap(shownLog());
    return shown;
}

void QtDialogs::clearScript() {
    scriptedAnswers().clear();
    scriptedFolders().clear();
    shownLog().clear();
}

QString QtDialogs::shownText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

void QtDialogs::setApplicationTitle(const std::string& title) {
    appTitle_ = QString::fromStdString(title);
}

int QtDialogs::messageBox(const std::string& text, int style, const std::string& title) {
    const QString caption = title.empty() ? appTitle_ : QString::fromStdString(title);
    const QString shown = shownText(text);
    if (!scriptedAnswers().isEmpty()) {
        shownLog().append({shown, QString::fromStdString(text), style, caption});
        return scriptedAnswers().dequeue();
    }
    QMessageBox box(parent_);
    box.setWindowTitle(caption);
    box.setText(shown);
    box.setTextFormat(Qt::PlainText);
    box.setIcon((style & mb::kExclamation) == mb::kExclamation ? QMessageBox::Warning
                                                               : QMessageBox::NoIcon);
    if ((style & 7) == mb::kYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    // Wide enough for its title, which a short text would otherwise cut to an ellipsis.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int width = box.fontMetrics().horizontalAdvance(caption) + 140;
        grid->addItem(
            new QSpacerItem(std::max(width, 240), 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
    const int result = box.exec();
    if (result == QMessageBox::Yes) {
        return mb::kYes;
    }
    if (result == QMessageBox::No) {
        return mb::kNo;
    }
    return mb::kOk;
}

std::string QtDialogs::browseForFolder(const std::string& caption, const std::string& startFolder) {
    QString chosen;
    if (!scriptedFolders().isEmpty()) {
        chosen = scriptedFolders().dequeue();
    } else {
        const QString start = QString::fromStdString(startFolder);
        chosen = QFileDialog::getExistingDirectory(
            parent_, QString::fromStdString(caption),
            !start.isEmpty() && QFileInfo(start).isDir() ? start : QString(),
            QFileDialog::ShowDirsOnly);
    }
    if (chosen.isEmpty()) {
        return {};
    }
    chosen = QDir::toNativeSeparators(chosen);
    // No final separator, except at the root.
    while (chosen.size() > 1 && chosen.endsWith(QDir::separator()) &&
           !(chosen.size() == 3 && chosen.at(1) == QLatin1Char(':'))) {
        chosen.chop(1);
    }
    return systemPath(chosen);
}

}  // namespace quorvane
