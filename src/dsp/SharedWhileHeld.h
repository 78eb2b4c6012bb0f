#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vandle
{
/** Read-only values made once per key and shared by everyone who asks for that key while any
    of them still holds it; the next ask after the last holder let go makes it again. For tables
    that several analysers of one rate and size would otherwise each build and keep in the
    cache. Thread-safe; not on the audio thread: it locks and may allocate. */
template <typename Key, typename T>
class SharedWhileHeld
{
public:
    template <typename Make>
    std::shared_ptr<const T> get (const Key& key, Make&& make)
    {
        const std::scoped_lock hold (lock);
        std::erase_if (made, [] (const auto& m) { return m.second.expired(); });
        for (const auto& [k, value] : made)
            if (k == key)
                if (auto shared = value.lock())
                    return shared;
        std::shared_ptr<const T> value = make();
        made.emplace_back (key, value);
        return value;
    }

private:
    std::mutex lock;
    std::vector<std::pair<Key, std::weak_ptr<const T>>> made;
};
} // namespace vandle
