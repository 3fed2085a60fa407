#pragma once
// The search window's browser as the harvest reads it (ResultPageSource): a
// snapshot of the page shown, taken by the page script of domsnapshot.h, and a
// click on one of its page links. A page that does not answer within the
// browser's script time limit gives an empty snapshot and no click.
//
// Reading a result page of thousands of entries takes the browser seconds, so
// the page is read as soon as it has loaded, while the user looks at it, and
// the reading is kept. A snapshot asked for later is that reading when the
// page has not changed since (pagewatch.h says how a change is seen), and a
// new reading otherwise; a request that comes while the reading is under way
// waits for it. A reading made ahead of a request reports nothing when the
// page does not answer; the request does. Pending answers hold their own
// state, so done is called even when this object is gone by then, as long as
// the view lives.
#include <QMetaObject>
#include <memory>

#include "search/addallrun.h"

class BrowserView;
struct ResultPageReadings;

class BrowserResultPage : public ResultPageSource {
public:
    explicit BrowserResultPage(BrowserView& view);
    ~BrowserResultPage() override;
    BrowserResultPage(const BrowserResultPage&) = delete;
    BrowserResultPage& operator=(const BrowserResultPage&) = delete;

    bool IsBusy() const override;
    void TakeSnapshot(std::function<void(const PageSnapshot&)> done) override;
    void ClickPageLink(const PageLinkLocation& link, std::function<void(bool)> done) override;

    // How many times this object has had the page read in full, ahead of a
    // request or for one.
    int Readings() const;

private:
    BrowserView& m_view;
    std::shared_ptr<ResultPageReadings> m_readings;
    QMetaObject::Connection m_loaded;
    QMetaObject::Connection m_leaving;
};
