#include "app/browser/first_search.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <system_error>
#include <utility>

#include "app/browser/browse_loop.h"
#include "platform/platform.h"
#include "sys/keyboard.h"

namespace icondeck {

namespace {

// How long the wait for the search sleeps between two looks at the window.
constexpr auto kWaitStep = std::chrono::milliseconds(10);

// Set when the search is no longer wanted; at most one runs at a time.
std::atomic<bool> g_called_off{false};

// What the search's stop check raises once it is called off.
struct SearchCalledOff {};

void StopIfCalledOff() {
    if (g_called_off.load(std::memory_order_relaxed)) throw SearchCalledOff{};
}

void Search(std::promise<Listing>* result, BrowseMode view, std::string entry) {
    try {
        Listing listing;
        StartSearch(listing, view, entry, StopIfCalledOff);
        result->set_value(std::move(listing));
    } catch (...) {
        result->set_exception(std::current_exception());
    }
}

// The stop check of a search made in place, with the window open.
void StopIfAskedToEnd() {
    platform::RefreshDuringWork();
    ThrowIfQuitRequested();
}

}  // namespace

FirstSearch::FirstSearch(BrowseMode view, const std::string& entry)
    : view_(view), entry_(entry), taken_(result_.get_future()) {
    g_called_off.store(false);
    // The end signals go to the thread that waits for them, never to this
    // one: it is made with every signal held back.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
        thread_ = std::jthread(Search, &result_, view, entry);
    } catch (const std::system_error&) {
        // No thread to be had: Take makes the search in place.
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

FirstSearch::~FirstSearch() {
    g_called_off.store(true);
    if (thread_.joinable()) thread_.join();
}

Listing FirstSearch::Take() {
    if (!thread_.joinable()) {
        Listing listing;
        StartSearch(listing, view_, entry_, StopIfAskedToEnd);
        return listing;
    }
    while (taken_.wait_for(kWaitStep) != std::future_status::ready) StopIfAskedToEnd();
    thread_.join();
    return taken_.get();
}

}  // namespace icondeck
