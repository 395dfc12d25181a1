#pragma once

#include <utility>

namespace Digest {

// Runs Cleanup when the scope ends, also by an exception.
template <typename F>
class TFinally {
public:
    explicit TFinally(F cleanup)
        : m_cleanup(std::move(cleanup)) {}
    TFinally(const TFinally&) = delete;
    TFinally& operator=(const TFinally&) = delete;
    ~TFinally() { m_cleanup(); }

private:
    F m_cleanup;
};

} // namespace Digest
