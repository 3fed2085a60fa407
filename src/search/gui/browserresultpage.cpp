#include "search/gui/browserresultpage.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QVariant>
#include <vector>

#include "browser/gui/browserview.h"
#include "search/domsnapshot.h"
#include "search/pagewatch.h"

namespace {

using SnapshotDone = std::function<void(const PageSnapshot&)>;

// One reading of the document shown: its watch's token and, once the page has
// answered, the script's answer, kept undecoded until someone asks.
struct Reading {
    QString token;
    BrowserView::Unanswered unanswered = BrowserView::Unanswered::Reported;
    bool answered = false;
    bool ok = false;  // answered within the time limit
    QString json;
    std::vector<SnapshotDone> waiting;

    PageSnapshot Snapshot() const { return ok ? SnapshotFromJson(json) : PageSnapshot(); }
    bool Failed() const { return answered && !ok; }
};

}  // namespace

// What the page object and the answers it waits for share.
struct ResultPageReadings {
    QPointer<BrowserView> view;
    std::shared_ptr<Reading> last;  // the latest reading of the document shown
    int count = 0;
};

namespace {

std::shared_ptr<Reading> StartReading(const std::shared_ptr<ResultPageReadings>& shared,
                                      BrowserView::Unanswered unanswered);

// Gives the reading to done now, or when its answer comes.
void Deliver(const std::shared_ptr<Reading>& reading, SnapshotDone done) {
    if (reading->answered)
        done(reading->Snapshot());
    else
        reading->waiting.push_back(std::move(done));
}

void Answered(const std::shared_ptr<ResultPageReadings>& shared, const std::shared_ptr<Reading>& reading,
              const QVariant& result) {
    reading->answered = true;
    reading->ok = result.isValid();
    if (reading->ok) reading->json = result.toString();
    std::vector<SnapshotDone> waiting = std::move(reading->waiting);
    reading->waiting.clear();
    if (waiting.empty()) return;
    // Someone came to wait for a reading made ahead that then went unanswered:
    // they get a reading of their own, which says so if it fails too.
    if (reading->Failed() && reading->unanswered == BrowserView::Unanswered::Quiet && shared->view) {
        const std::shared_ptr<Reading> again = StartReading(shared, BrowserView::Unanswered::Reported);
        for (SnapshotDone& done : waiting) Deliver(again, std::move(done));
        return;
    }
    const PageSnapshot snapshot = reading->Snapshot();
    for (SnapshotDone& done : waiting) done(snapshot);
}

std::shared_ptr<Reading> StartReading(const std::shared_ptr<ResultPageReadings>& shared,
                                      BrowserView::Unanswered unanswered) {
    auto reading = std::make_shared<Reading>();
    reading->token = QString::number(QRandomGenerator::global()->generate64(), 36);
    reading->unanswered = unanswered;
    shared->last = reading;
    ++shared->count;
    // The watch starts in the same script as the reading: no change falls between.
    shared->view->RunIsolatedScript(
        WatchPageScript(reading->token) + SnapshotScript(),
        [shared, reading](const QVariant& result) { Answered(shared, reading, result); }, unanswered);
    return reading;
}

}  // namespace

BrowserResultPage::BrowserResultPage(BrowserView& view)
    : m_view(view), m_readings(std::make_shared<ResultPageReadings>()) {
    m_readings->view = &view;
    std::weak_ptr<ResultPageReadings> shared = m_readings;
    m_loaded =
        QObject::connect(&view, &BrowserView::DocumentComplete, &view, [shared](const QString&, bool ok) {
            const std::shared_ptr<ResultPageReadings> alive = shared.lock();
            if (alive && ok && alive->view) StartReading(alive, BrowserView::Unanswered::Quiet);
        });
    // The reading of a document that is being left is of no more use.
    m_leaving = QObject::connect(&view, &BrowserView::loadStarted, &view, [shared] {
        if (const std::shared_ptr<ResultPageReadings> alive = shared.lock()) alive->last.reset();
    });
}

BrowserResultPage::~BrowserResultPage() {
    QObject::disconnect(m_loaded);
    QObject::disconnect(m_leaving);
}

bool BrowserResultPage::IsBusy() const {
    return m_view.IsBusy();
}

int BrowserResultPage::Readings() const {
    return m_readings->count;
}

void BrowserResultPage::TakeSnapshot(std::function<void(const PageSnapshot&)> done) {
    std::shared_ptr<ResultPageReadings> shared = m_readings;
    m_view.RunIsolatedScript(PageUnchangedScript(), [shared, done = std::move(done)](const QVariant& answer) {
        if (!answer.isValid() || !shared->view) {
            done(PageSnapshot());  // the page does not answer
            return;
        }
        std::shared_ptr<Reading> reading = shared->last;
        const QString token = answer.toString();
        if (!reading || token.isEmpty() || token != reading->token || reading->Failed())
            reading = StartReading(shared, BrowserView::Unanswered::Reported);
        Deliver(reading, done);
    });
}

void BrowserResultPage::ClickPageLink(const PageLinkLocation& link, std::function<void(bool)> done) {
    m_view.RunIsolatedScript(ClickLinkScript(link),
                             [done = std::move(done)](const QVariant& result) { done(result.toBool()); });
}
