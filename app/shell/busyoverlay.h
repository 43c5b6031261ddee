#pragma once

class QBoxLayout;
class QLabel;
class QMovie;
class QWidget;

// The busy indicator the loading widgets lay over themselves: an overlay child
// holding the skin's animated loading picture in its centre.
struct BusyOverlay
{
    QWidget* overlay = nullptr;
    QLabel* busy = nullptr;
    QMovie* movie = nullptr;  // attached to the busy label only when it loaded

    // Builds it over `host`, with `layout` (vertical or horizontal) set on the overlay.
    static BusyOverlay create(QWidget* host, QBoxLayout* layout);
};
