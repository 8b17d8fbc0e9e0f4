#pragma once

namespace vantorel::authentication {

// The data of a state that only says "done" (loading, done or an error).
struct Done {
    bool operator==(const Done&) const = default;
};

} // namespace vantorel::authentication
