#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui/dialogs.h"

namespace quorvane {

// Message boxes and the folder picker on Qt. Tests script the answers ahead
// (setNextAnswer, setNextFolder); a scripted call shows nothing and is recorded.
class QtDialogs : public Dialogs {
  public:
    struct Shown {
        QString text;  // as the box shows it, each CR a line break
        QString rawText;
        int style;
        QString title;
    };

    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    int messageBox(const std::string& text, int style, const std::string& title) override;
    std::string browseForFolder(const std::string& caption,
                                const std::string& startFolder) override;
    void setApplicationTitle(const std::string& title) override;
    QString applicationTitle() const { return appTitle_; }

    static void setNextAnswer(int answer);
    static void setNextFolder(const QString& folder);
    static QList<Shown> takeShown();
    static void clearScript();

    // The text a message box shows: CR LF and lone CR become line breaks.
    static QString shownText(const std::string& text);

  private:
    QPointer<QWidget> parent_;
    QString appTitle_ = QStringLiteral("Quorvane");
};

}  // namespace quorvane
