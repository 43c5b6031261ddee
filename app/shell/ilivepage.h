#pragma once

// What the main window and its tab bar ask of a live-view page, which a later folder
// builds: its pane count and its tour. GUI thread only.
class ILiveViewPage
{
public:
    // The page's tour action (onTriggerFunction): starts or stops its preview tour.
    static constexpr int kTourAction = 2;

    virtual ~ILiveViewPage() = default;

    virtual int getWindowMode() const = 0;
    virtual void setWindowMode(int count) = 0;
    virtual void onTriggerFunction(int action) = 0;
};
