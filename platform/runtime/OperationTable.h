#pragma once
// One table from operation name to member function, for a class whose
// operations run by name. Plain operations are called; operations that are
// step sequences are started on the object.
//
//     bool dinevoManager::runOperation(std::string_view name)
//     {
//         static const platform::OperationTable<dinevoManager> table{
//             {"home", &dinevoManager::home},
//             {"back", &dinevoManager::back},
//             {"WaitForHideRateButton", &dinevoManager::WaitForHideRateButton},
//         };
//         return table.run(*this, name);
//     }

#include "platform/runtime/Sequence.h"
#include "platform/runtime/UsageError.h"

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

template <class T>
class OperationTable {
public:
    using Plain = void (T::*)();
    using Stepped = Sequence (T::*)();

    struct Entry {
        Entry(std::string_view entryName, Plain operation) : name(entryName), plain(operation) {}
        Entry(std::string_view entryName, Stepped operation) : name(entryName), stepped(operation) {}
        std::string name;
        Plain plain = nullptr;
        Stepped stepped = nullptr;
    };

    OperationTable(std::initializer_list<Entry> entries)
    {
        for (const Entry& entry : entries) {
            if (!m_entries.emplace(entry.name, entry).second)
                usageError("OperationTable: the name \"" + entry.name + "\" is listed twice; keep one entry per name");
        }
    }

    // Runs the named operation on `object`; false when the name is unknown.
    bool run(T& object, std::string_view name) const
    {
        auto found = m_entries.find(name);
        if (found == m_entries.end())
            return false;
        const Entry& entry = found->second;
        if (entry.plain)
            (object.*entry.plain)();
        else
            object.startSequence((object.*entry.stepped)());
        return true;
    }

    bool contains(std::string_view name) const { return m_entries.find(name) != m_entries.end(); }

    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto& [name, entry] : m_entries)
            result.push_back(name);
        return result;
    }

private:
    std::map<std::string, Entry, std::less<>> m_entries;
};

} // namespace platform
