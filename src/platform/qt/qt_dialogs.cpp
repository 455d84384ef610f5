/*
 * Shows message boxes and folder choosers through Qt, unless a test has queued answers or folders:
 * then each call takes the next one from its queue without showing anything, and messageBox logs
 * what it would have shown for takeShown to hand back. The queues and the log are process-wide
 * statics shared by every QtDialogs, so clearScript resets all three between tests; a queued
 * answer is used only while its queue is not empty, after which real dialogs return.
 */
#include "platform/qt/qt_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QQueue>
#include <QSpacerItem>
#include <algorithm>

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

}  // namespace

void QtDialogs::setNextAnswer(int answer) {
    scriptedAnswers().enqueue(answer);
}
void QtDialogs::setNextFolder(const QString& folder) {
    scriptedFolders().enqueue(folder);
}

// Swapping hands over the whole log and leaves it empty, so each call returns only what was shown
// since the one before.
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

// Windows and old Mac line ends both become "\n": "a\r\nb\rc" shows as three lines.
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
    // An empty title falls back to the one setApplicationTitle gave.
    const QString caption = title.empty() ? appTitle_ : QString::fromStdString(title);
    const QString shown = shownText(text);
    if (!scriptedAnswers().isEmpty()) {
        // The log keeps both the shown text and the text as given, with the style and the caption
        // used.
        shownLog().append({shown, QString::fromStdString(text), style, caption});
        return scriptedAnswers().dequeue();
    }
    QMessageBox box(parent_);
    box.setWindowTitle(caption);
    box.setText(shown);
    box.setTextFormat(Qt::PlainText);
    // The icon is a warning only when every bit of kExclamation is set in the style.
    box.setIcon((style & mb::kExclamation) == mb::kExclamation ? QMessageBox::Warning
                                                               : QMessageBox::NoIcon);
    // The low three bits carry the button set; any set but kYesNo gets a lone OK button.
    if ((style & 7) == mb::kYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    // Wide enough for its title, which a short text would otherwise cut to an ellipsis.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        // A caption 200 pixels wide asks for 340; a short one still gets at least 240.
        const int width = box.fontMetrics().horizontalAdvance(caption) + 140;
        grid->addItem(
            new QSpacerItem(std::max(width, 240), 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
    const int result = box.exec();
    // Any result other than Yes or No, a closed box included, becomes kOk.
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
    // An empty choice means the chooser was cancelled, and returns an empty string.
    if (chosen.isEmpty()) {
        return {};
    }
    chosen = QDir::toNativeSeparators(chosen);
    // No final separator, except at the root.
    while (chosen.size() > 1 && chosen.endsWith(QDir::separator()) &&
           !(chosen.size() == 3 && chosen.at(1) == QLatin1Char(':'))) {
        chosen.chop(1);
    }
    return chosen.toStdString();
}

}  // namespace quorvane
