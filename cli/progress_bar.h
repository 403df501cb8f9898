#ifndef KESTRUNE_CLI_PROGRESS_BAR_H
#define KESTRUNE_CLI_PROGRESS_BAR_H

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

namespace cli {

/// A one-line progress bar on standard error, drawn only when standard error is a terminal.
class ProgressBar
{
public:
    explicit ProgressBar(const QString& label);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(int current, int total);
    /// Clears the bar's line, so that the next output starts on a clean line.
    void finish();

    static bool stderr_is_terminal();

private:
    void draw(int current, int total);

    QString label_;
    bool enabled_;
    bool drawn_ = false;
    int last_permille_ = -1;
    int columns_ = 0;
    QElapsedTimer since_draw_;
};

} // namespace cli

#endif
