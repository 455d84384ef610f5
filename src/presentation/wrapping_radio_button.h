#pragma once

#include <QRadioButton>

namespace quorvane {

// An option button whose caption wraps onto further lines when it is wider than the button.
class WrappingRadioButton : public QRadioButton {
    Q_OBJECT
  public:
    using QRadioButton::QRadioButton;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

}  // namespace quorvane
