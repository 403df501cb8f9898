/*
 * Draws a label, a 30-column bar, a percentage and a count on one standard-error line, rewriting
 * it in place after a carriage return; drawing is off unless standard error is a terminal. update
 * drops calls that change nothing visible and spaces redraws in time, draw writes the line and
 * remembers how wide it got, and finish, also run by the destructor, blanks that width so the next
 * output starts clean.
 */
#include "cli/progress_bar.h"

#include "cli/console.h"

#include <QByteArray>

#include <algorithm>

namespace cli {

ProgressBar::ProgressBar(const QString& label) : label_(label), enabled_(stderr_is_terminal()) {}

ProgressBar::~ProgressBar()
{
    finish();
}

bool ProgressBar::stderr_is_terminal()
{
    return console::is_terminal(stderr);
}

void ProgressBar::update(int current, int total)
{
    if (!enabled_ || total <= 0) {
        return;
    }
    // Per mille: 1234 of 100,000 gives 12. The 1000LL keeps the product in 64 bits for large
    // counts.
    const int permille = static_cast<int>(1000LL * current / total);
    // Redrawing a terminal line for each of 100,000 items would cost more than the renames.
    if (permille == last_permille_ || (drawn_ && current < total && since_draw_.elapsed() < 100)) {
        return;
    }
    last_permille_ = permille;
    draw(current, total);
}

void ProgressBar::draw(int current, int total)
{
    constexpr int width = 30;
    const int filled = static_cast<int>(static_cast<qint64>(width) * current / total);
    const QString bar = QString(filled, QLatin1Char('#')) + QString(width - filled, QLatin1Char('-'));
    const QByteArray line = QStringLiteral("\r%1 [%2] %3% %4/%5")
                                .arg(label_, bar)
                                .arg(100LL * current / total, 3)
                                .arg(current)
                                .arg(total)
                                .toUtf8();
    console::write(stderr, line.constData(), static_cast<size_t>(line.size()));
    std::fflush(stderr);
    // Chinese characters take two terminal columns.
    columns_ = std::max(columns_, line.size() + label_.size());
    drawn_ = true;
    since_draw_.start();
}

void ProgressBar::finish()
{
    if (drawn_) {
        const QByteArray blank = '\r' + QByteArray(columns_, ' ') + '\r';
        console::write(stderr, blank.constData(), static_cast<size_t>(blank.size()));
        std::fflush(stderr);
        drawn_ = false;
    }
}

} // namespace cli
