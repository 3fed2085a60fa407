#pragma once
// The search window's browser as the harvest reads it (ResultPageSource): a
// snapshot of the page shown, taken by the page script of domsnapshot.h, and a
// click on one of its page links. A page that does not answer within the
// browser's script time limit gives an empty snapshot and no click.
#include "search/addallrun.h"

class BrowserView;

class BrowserResultPage : public ResultPageSource {
public:
    explicit BrowserResultPage(BrowserView& view) : m_view(view) {}

    bool IsBusy() const override;
    void TakeSnapshot(std::function<void(const PageSnapshot&)> done) override;
    void ClickPageLink(const PageLinkLocation& link, std::function<void(bool)> done) override;

private:
    BrowserView& m_view;
};
