#pragma once

// What the run-time state asks of the main window, its page manager and its
// live-view pages. The main window implements it and hands itself to
// CGlobalData::loadPreviewXml and CGlobalData::startTourOnFirstPage. GUI thread only.
class IMainWindowPages
{
public:
    virtual ~IMainWindowPages() = default;

    // Opens the page of a function id in the main window, creating it on first use;
    // a user without the right for it gets the "No Power!" toast and no page.
    virtual void openFunction(int functionId) = 0;
    // Sets the pane count of the live-view page of a function id; false when the
    // page manager holds no page for that id.
    virtual bool setPageWindowMode(int functionId, int paneCount) = 0;
    // Toggles the preview tour of the live-view page of a function id (its tour
    // action); false when the page manager holds no page for that id.
    virtual bool triggerPageTour(int functionId) = 0;
};
