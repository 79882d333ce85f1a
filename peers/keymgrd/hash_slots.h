// The Argon2id computations' slots: no more at once than there are cores. A request waits
// for one only so long that its client, which gives up after kClientSeconds, still hears
// "busy" rather than nothing when a flood of logins keeps every slot taken.
#pragma once

#include <chrono>
#include <semaphore>

#include "keymgr_wire.h"

namespace vorn::keymgr {

using HashSlots = std::counting_semaphore<64>;

// Half the client's patience for the wait, the rest for the computation and the answer.
constexpr std::chrono::seconds kHashSlotWait{kClientSeconds / 2};

// A slot taken, or not within kHashSlotWait; freed however the computation ends.
class HashSlot {
public:
    explicit HashSlot(HashSlots& slots)
        : m_slots(slots), m_held(slots.try_acquire_for(kHashSlotWait)) {}
    ~HashSlot() {
        if (m_held) {
            m_slots.release();
        }
    }
    HashSlot(const HashSlot&) = delete;
    HashSlot& operator=(const HashSlot&) = delete;

    bool held() const { return m_held; }

private:
    HashSlots& m_slots;
    bool m_held;
};

} // namespace vorn::keymgr
