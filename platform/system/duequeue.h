#ifndef HOST_DUEQUEUE_H
#define HOST_DUEQUEUE_H
/*
 * What a timer device keeps: items that fall due on the host's steady clock,
 * each answered by a thread of the queue's own as its time comes, one at a
 * time and outside the queue's lock (an answer puts a message to a port, which
 * takes the system lock that whoever adds or takes an item may hold).
 */
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace host {

template <class Item> class DueQueue {
public:
    using Clock = std::chrono::steady_clock;

    /* answer: called on the queue's thread with each item as it falls due. */
    explicit DueQueue(std::function<void(const Item&)> answer) : answer_(std::move(answer))
    {
        thread_ = std::thread([this] { Run(); });
    }
    ~DueQueue()
    {
        {
            std::lock_guard<std::mutex> g(mu_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    DueQueue(const DueQueue&) = delete;
    DueQueue& operator=(const DueQueue&) = delete;

    void Add(Clock::duration after, Item item)
    {
        bool sooner;
        {
            std::lock_guard<std::mutex> g(mu_);
            const Clock::time_point when = Clock::now() + after;
            // The thread sleeps until the first item's time: woken only when
            // this one comes before it.
            sooner = due_.empty() || when < due_.begin()->first;
            due_.emplace(when, std::move(item));
        }
        if (sooner)
            cv_.notify_all();
    }
    /* Takes out every item pred holds for, which will not be answered then;
     * how many. One being answered now is no longer in it (see Settle). */
    template <class Pred> std::size_t Take(Pred pred)
    {
        std::lock_guard<std::mutex> g(mu_);
        return std::erase_if(due_, [&](const auto& d) { return pred(d.second); });
    }
    template <class Pred> bool Holds(Pred pred) const
    {
        std::lock_guard<std::mutex> g(mu_);
        for (const auto& d : due_)
            if (pred(d.second))
                return true;
        return false;
    }
    /* Whether an item pred holds for is being answered now. */
    template <class Pred> bool Answering(Pred pred) const
    {
        std::lock_guard<std::mutex> g(mu_);
        return answering_ && pred(*answering_);
    }
    /* Waits until no item pred holds for is being answered. */
    template <class Pred> void Settle(Pred pred)
    {
        std::unique_lock<std::mutex> g(mu_);
        cv_.wait(g, [&] { return !answering_ || !pred(*answering_); });
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> g(mu_);
        while (!stop_) {
            if (due_.empty()) {
                cv_.wait(g);
                continue;
            }
            auto first = due_.begin();
            if (const Clock::time_point when = first->first; when > Clock::now()) {
                cv_.wait_until(g, when); // a copy: Take may take the item meanwhile
                continue;
            }
            answering_ = std::move(first->second);
            due_.erase(first);
            g.unlock();
            answer_(*answering_);
            g.lock();
            answering_.reset();
            cv_.notify_all();
        }
    }

    const std::function<void(const Item&)> answer_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::multimap<Clock::time_point, Item> due_;
    std::optional<Item> answering_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace host

#endif
