// A worker observer that writes down everything a worker reports, and can ask it to stop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contract/item_id.h"
#include "module/catalog/catalog_workers.h"
#include "platform/text.h"

class CWorkerRecorder : public IWorkerObserver {
public:
    // One line per report: "name X", "pos N", "text X", "pause N", "removed", "added".
    std::vector<std::string> events;
    std::vector<uint32_t> positions;
    std::vector<uint32_t> pauses;
    std::vector<std::vector<uint8_t>> removed;  // the lists' bytes, terminator included
    std::vector<std::vector<uint8_t>> added;

    // Cancels once this many positions (or names) have been reported; -1 never.
    int cancelAfterPositions = -1;
    int cancelAfterNames = -1;

    void OnName(const char16_t* name) override {
        events.push_back("name " + platform::ToUtf8(name));
        ++m_names;
    }
    void OnPosition(uint32_t position) override {
        events.push_back("pos " + std::to_string(position));
        positions.push_back(position);
    }
    void OnRemoved(const DCITEMID* list) override {
        events.push_back("removed");
        removed.push_back(Bytes(list));
    }
    void OnAdded(const DCITEMID* element) override {
        events.push_back("added");
        added.push_back(Bytes(element));
    }
    void OnText(const char16_t* text) override {
        events.push_back("text " + platform::ToUtf8(text));
    }
    bool IsCancelled() override {
        return (cancelAfterPositions >= 0 && int(positions.size()) >= cancelAfterPositions) ||
               (cancelAfterNames >= 0 && m_names >= cancelAfterNames);
    }
    void Pause(uint32_t milliseconds) override {
        events.push_back("pause " + std::to_string(milliseconds));
        pauses.push_back(milliseconds);
    }

    static std::vector<uint8_t> Bytes(const DCITEMID* list) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(list);
        return std::vector<uint8_t>(p, p + GetItemIdListSize(list));
    }

private:
    int m_names = 0;
};
