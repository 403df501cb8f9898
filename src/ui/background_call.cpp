#include "ui/background_call.h"

#include <QEventLoop>
#include <QMetaObject>

#include <thread>

void call_in_background(const std::function<void()>& work)
{
    QEventLoop loop;
    std::thread thread([&work, &loop] {
        work();
        // Queued behind every report the work posted before it ended.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    thread.join();
}
