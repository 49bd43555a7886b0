/*
 * Runs posted work on one thread, in posting order, through a Queue that the object and the thread
 * share by shared_ptr, so a detached thread keeps it alive. Between pieces an optional idle
 * callback may hand back a descriptor; the thread then polls that descriptor together with an
 * eventfd written at each post, so a post wakes either a condition-variable wait or a poll.
 */
#include "platform/atspi/AccessibilityThread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace quillet {

// A failed eventfd leaves -1, and run() then waits on the condition variable alone.
AccessibilityThread::Queue::Queue()
    : wakeUp(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

AccessibilityThread::Queue::~Queue()
{
    if (wakeUp >= 0)
        close(wakeUp);
}

void AccessibilityThread::Queue::wake() const
{
    const uint64_t one = 1;
    if (wakeUp >= 0)
        (void)!write(wakeUp, &one, sizeof one);
}

// m_queue is declared before m_thread, so it is built before the lambda copies it.
AccessibilityThread::AccessibilityThread()
    : m_thread([queue = m_queue] { run(queue); })
{
}

AccessibilityThread::~AccessibilityThread()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->stopping = true;
        dropped.swap(m_queue->work);
    }
    m_queue->posted.notify_all();
    m_queue->wake();
    // Released outside the lock: what the work holds may post again on its way out.
    dropped.clear();
    // Joining from its own work would wait on itself; detached, the thread's copy of the queue
    // lives until run() sees stopping.
    if (isCurrent())
        m_thread.detach();
    else
        m_thread.join();
}

void AccessibilityThread::post(std::function<void()> work)
{
    {
        std::lock_guard lock(m_queue->mutex);
        if (m_queue->stopping)
            return;
        m_queue->work.push_back(std::move(work));
    }
    m_queue->posted.notify_one();
    m_queue->wake();
}

void AccessibilityThread::setIdle(std::function<int()> idle)
{
    std::lock_guard lock(m_queue->mutex);
    m_queue->idle = std::move(idle);
}

void AccessibilityThread::run(const std::shared_ptr<Queue>& queue)
{
    for (;;) {
        std::function<int()> idle;
        {
            std::lock_guard lock(queue->mutex);
            idle = queue->idle;
        }
        // Called outside the lock, so idle may itself post or call setIdle.
        const int descriptor = idle ? idle() : -1;
        std::function<void()> work;
        {
            std::unique_lock lock(queue->mutex);
            // With no descriptor to poll, or no eventfd to wake a poll, only the condition
            // variable can wake the thread.
            if (descriptor < 0 || queue->wakeUp < 0)
                queue->posted.wait(lock, [&queue] { return queue->stopping || !queue->work.empty(); });
            if (queue->stopping)
                return;
            if (!queue->work.empty()) {
                work = std::move(queue->work.front());
                queue->work.pop_front();
            }
        }
        if (work) {
            work();
            continue;
        }
        // Nothing posted: wait for a post or for the descriptor, whichever comes first.
        pollfd watched[2] = { { queue->wakeUp, POLLIN, 0 }, { descriptor, POLLIN, 0 } };
        while (poll(watched, 2, -1) < 0 && errno == EINTR) { }
        // Reading resets the eventfd's count to zero, so the next poll blocks until a new post.
        if (watched[0].revents & POLLIN) {
            uint64_t posts = 0;
            (void)!read(queue->wakeUp, &posts, sizeof posts);
        }
    }
}

} // namespace quillet
