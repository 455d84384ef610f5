/* Quorvane's own skin: a light, calm look with a green accent.
   The window, the frame and the option buttons keep their button-face background. */

QPushButton {
    color: #1d2a33;
    background-color: #ffffff;
    border: 1px solid #a9b6bf;
    border-radius: 6px;
    padding: 2px 10px;
}
QPushButton:hover {
    background-color: #e6f4ec;
    border-color: #2e8b57;
}
QPushButton:pressed {
    background-color: #c7e6d4;
    border-color: #1f6e45;
    padding-top: 3px;
    padding-bottom: 1px;
}
QPushButton:focus {
    border-color: #2e8b57;
}

/* The main command stands out. */
QPushButton#PushButton1 {
    color: #ffffff;
    background-color: #1f7a4d;
    border: 1px solid #17603c;
}
QPushButton#PushButton1:hover {
    background-color: #25905b;
}
QPushButton#PushButton1:pressed {
    background-color: #17603c;
}
QPushButton#PushButton1:focus {
    border-color: #0b3320;
}

QTreeWidget#ListView1 {
    color: #1d2a33;
    background-color: #ffffff;
    border: 1px solid #a9b6bf;
    border-radius: 6px;
    selection-color: #ffffff;
    selection-background-color: #2e8b57;
}
QTreeWidget#ListView1::item {
    padding: 2px 2px;
}
QTreeWidget#ListView1::item:hover {
    background-color: #eef7f2;
}
QTreeWidget#ListView1::item:selected {
    color: #ffffff;
    background-color: #2e8b57;
}
QTreeWidget#ListView1 QHeaderView {
    background-color: #f2f5f3;
    border: none;
    border-bottom: 1px solid #c8d2cc;
    border-top-left-radius: 6px;
    border-top-right-radius: 6px;
}
QTreeWidget#ListView1 QHeaderView::section {
    color: #1d2a33;
    background-color: #f2f5f3;
    border: none;
    border-bottom: 1px solid #c8d2cc;
    border-right: 1px solid #dde4df;
    padding: 3px 6px;
}

QGroupBox#Frame1 {
    color: #1f6e45;
    border: 1px solid #a9b6bf;
    border-radius: 6px;
    margin-top: 8px;
}
QGroupBox#Frame1::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 10px;
    padding: 0 4px;
}

QRadioButton {
    color: #1d2a33;
    spacing: 4px;
}
QRadioButton::indicator {
    width: 10px;
    height: 10px;
    border: 2px solid #7d8b94;
    border-radius: 7px;
    background-color: #ffffff;
}
QRadioButton::indicator:hover {
    border-color: #2e8b57;
}
QRadioButton::indicator:checked {
    border-color: #1f7a4d;
    background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
                                      stop: 0 #1f7a4d, stop: 0.55 #1f7a4d,
                                      stop: 0.65 #ffffff, stop: 1 #ffffff);
}

/* Dark text stays readable over the light green fill. */
QProgressBar#ProgressBar1 {
    color: #1d2a33;
    background-color: #ffffff;
    border: 1px solid #a9b6bf;
    border-radius: 6px;
    text-align: center;
}
QProgressBar#ProgressBar1::chunk {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,
                                      stop: 0 #a6e3c1, stop: 1 #7fd0a3);
    border-radius: 5px;
}
