#ifndef KESTRUNE_UI_BACKGROUND_CALL_H
#define KESTRUNE_UI_BACKGROUND_CALL_H

#include <functional>

/// Runs `work` on a thread of its own and returns when it is done; meanwhile the calling thread's
/// events go on in a nested event loop, so that the window stays painted and answering. The caller
/// keeps the user from changing what `work` uses until it returns.
void call_in_background(const std::function<void()>& work);

#endif
