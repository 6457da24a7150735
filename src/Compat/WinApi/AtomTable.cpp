/*
 * Maps names to 16-bit atom numbers. Register hands out numbers from a counter that starts at
 * 0xC000, and RegisterSystemAtom enters fixed numbers without moving that counter. Both keep each
 * record owned in FItems and point FByName at it for lookups by name, while GetName scans FItems
 * by number. AtomTable builds the program-wide instance on first call, and FinalizeAtomTable
 * deletes it.
 */
#include "Compat/WinApi/AtomTable.h"

namespace {
TAtomTable* GAtomTable = nullptr;
}

TRegisteredAtom* TAtomTable::FindMutable(const QString& name)
{
    // QHash::value answers nullptr for an unknown name and inserts no empty entry.
    return FByName.value(name, nullptr);
}

const TRegisteredAtom* TAtomTable::Find(const QString& name) const
{
    // The const_cast only lets both lookups share FindMutable; nothing is changed through it.
    return const_cast<TAtomTable*>(this)->FindMutable(name);
}

uint32_t TAtomTable::Register(const QString& name, bool system)
{
    uint32_t result;
    // A known name keeps its number; asking again with system set only sets its Flag.
    if (TRegisteredAtom* existing = FindMutable(name)) {
        if (system)
            existing->Flag = true;
        result = existing->Atom;
    } else {
        // Once 0xFFFF was issued there is no 16-bit atom left: a new name is refused instead
        // of getting a number that every 16-bit caller would read as another atom.
        if (FNextAtom > 0xFFFF)
            throw Exception(QStringLiteral("ATOM table is full"));
        auto atom = std::make_unique<TRegisteredAtom>();
        atom->Name = name;
        atom->Atom = FNextAtom++;
        atom->Flag = true;
        result = atom->Atom;
        FByName.insert(name, atom.get());
        FItems.push_back(std::move(atom));
    }
    // This is checked after either branch, so once 0xFFFF was issued (counter 0x10000), every
    // later call raises, also for names already registered.
    if (FNextAtom >= 0x10000)
        throw Exception(QStringLiteral("ATOM table is full"));
    return result;
}

void TAtomTable::RegisterSystemAtom(const QString& name, uint32_t value)
{
    // The first registration of a name wins; a later fixed value for the same name is ignored.
    if (FindMutable(name))
        return;
    auto atom = std::make_unique<TRegisteredAtom>();
    atom->Name = name;
    atom->Atom = value;
    atom->Flag = true;
    FByName.insert(name, atom.get());
    FItems.push_back(std::move(atom));
}

int64_t TAtomTable::GetValue(const QString& name) const
{
    const TRegisteredAtom* a = Find(name);
    return a ? int64_t(a->Atom) : -1;
}

QString TAtomTable::GetName(uint32_t atom) const
{
    // This is a linear scan in insertion order, so when two names share one number the older name
    // is answered.
    for (const auto& item : FItems)
        if (item->Atom == atom)
            return item->Name;
    return QString();
}

bool TAtomTable::UnRegister(const QString& name)
{
    // It searches from the newest record backwards; std::next(it).base() is the forward iterator
    // to the same element, which erase needs.
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
        if ((*it)->Name == name && !(*it)->Flag) {
            TRegisteredAtom* removed = it->get();
            FItems.erase(std::next(it).base());
            // When the erased record was the one FByName pointed at, the hash is re-pointed to the
            // oldest remaining record of that name, if there is one.
            if (FByName.value(name) == removed) {
                FByName.remove(name);
                for (auto& item : FItems)
                    if (item->Name == name) {
                        FByName.insert(name, item.get());
                        break;
                    }
            }
            return true;
        }
    }
    return false;
}

TAtomTable& AtomTable()
{
    // Creation takes no lock, so the first use must not race another thread.
    if (!GAtomTable)
        GAtomTable = new TAtomTable;
    return *GAtomTable;
}

void FinalizeAtomTable()
{
    delete GAtomTable;
    // Nulling the pointer lets a later AtomTable call build a fresh, empty table.
    GAtomTable = nullptr;
}
