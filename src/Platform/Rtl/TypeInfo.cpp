/*
 * Keeps the class and named-integer registries and implements the type descriptions built by
 * ClassOf and TPropertyList. Both registries share one reader-writer lock: registration takes it
 * exclusively, lookups take it shared, and both are keyed by lower-cased names. TPropertyList::Add
 * fills a class's property vector in declaration order and TPropRef edits the last entry by index;
 * ClassOf then calls Index to build the case-folded lookup used by FindProperty. Class names come
 * from demangled type_info names with their namespaces removed.
 */
#include "Platform/Rtl/TypeInfo.h"

#include <cxxabi.h>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

namespace {

// Function-local statics are built on first call, which the language makes thread-safe, so
// registration may run before any other global is initialised.
std::shared_mutex& RegistryLock()
{
    static std::shared_mutex lock;
    return lock;
}

QHash<QString, const TClassInfo*>& ClassTable()
{
    static QHash<QString, const TClassInfo*> table;
    return table;
}

QHash<QString, std::shared_ptr<const TIntegerIdents>>& IdentTable()
{
    static QHash<QString, std::shared_ptr<const TIntegerIdents>> table;
    return table;
}

} // namespace

// --- TObject ------------------------------------------------------------------------------

const TClassInfo* TObject::ClassType() const { return ClassOf<TObject>(); }

QString TObject::ClassName() const { return ClassType()->ClassName(); }

bool TObject::InheritsFrom(const TClassInfo* classInfo) const { return ClassType()->InheritsFrom(classInfo); }

// --- names --------------------------------------------------------------------------------

QString TEnumNames::Name(int64_t ordinal) const
{
    // The ordinal is checked against both ends before it is narrowed to qsizetype, so a negative
    // or huge int64 gives an empty string.
    return ordinal >= 0 && ordinal < FNames.size() ? FNames[qsizetype(ordinal)] : QString();
}

int TEnumNames::IndexOf(const QString& name) const
{
    // Linear and case-insensitive; with names that differ only in case, the first one wins.
    for (int i = 0; i < FNames.size(); ++i)
        if (FNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const TEnumNames& BooleanNames()
{
    static const TEnumNames names(QStringLiteral("Boolean"), {QStringLiteral("False"), QStringLiteral("True")});
    return names;
}

TIntegerIdents::TIntegerIdents(QString typeName, std::vector<TIdentMapEntry> entries) : FTypeName(std::move(typeName))
{
    for (const TIdentMapEntry& e : entries) {
        const QString name = QString::fromUtf8(e.Name);
        // For a value, the first name keeps its place while each name still maps to its value:
        // entries {5,"clA"},{5,"clB"} write 5 as "clA" and read both names back as 5.
        if (!FByValue.contains(e.Value))
            FByValue.insert(e.Value, name);
        // Names are stored lower-cased so that IdentToInt can fold its argument the same way.
        FByName.insert(name.toLower(), e.Value);
    }
}

bool TIntegerIdents::IntToIdent(int32_t value, QString& ident) const
{
    auto it = FByValue.constFind(value);
    if (it == FByValue.cend())
        return false;
    ident = *it;
    return true;
}

bool TIntegerIdents::IdentToInt(const QString& ident, int32_t& value) const
{
    auto it = FByName.constFind(ident.toLower());
    if (it == FByName.cend())
        return false;
    value = *it;
    return true;
}

void RegisterIntegerConsts(const QString& typeName, std::vector<TIdentMapEntry> entries)
{
    auto idents = std::make_shared<const TIntegerIdents>(typeName, std::move(entries));
    std::unique_lock guard(RegistryLock());
    // A second registration under the same name, in any case, replaces the earlier table.
    IdentTable().insert(typeName.toLower(), std::move(idents));
}

const TIntegerIdents* FindIntegerIdents(const QString& typeName)
{
    if (typeName.isEmpty())
        return nullptr;
    std::shared_lock guard(RegistryLock());
    // Tables are registered at start-up and never removed while the program runs.
    auto it = IdentTable().constFind(typeName.toLower());
    return it == IdentTable().cend() ? nullptr : it->get();
}

// --- classes ------------------------------------------------------------------------------

TClassInfo::TClassInfo(QString name, const TClassInfo* parent, const std::type_info& typeId, TFactory factory)
    : FClassName(std::move(name)), FParent(parent), FTypeId(&typeId), FFactory(std::move(factory))
{
}

bool TClassInfo::InheritsFrom(const TClassInfo* ancestor) const
{
    // Walks the parent chain, counting the class itself, so a class inherits from itself; a null
    // ancestor gives false.
    for (const TClassInfo* c = this; c; c = c->FParent)
        if (c == ancestor)
            return true;
    return false;
}

TObject* TClassInfo::CreateInstance(TComponent* owner) const
{
    // FFactory is empty for abstract classes and for classes with neither an owner constructor nor
    // a default constructor.
    if (!FFactory)
        throw EInvalidOperation(QStringLiteral("Cannot create an instance of the abstract class %1").arg(FClassName));
    return FFactory(owner);
}

void TClassInfo::Index()
{
    // Add has already merged names that differ only in case, so each lower-cased key is unique.
    FPropIndex.clear();
    for (size_t i = 0; i < FProperties.size(); ++i)
        FPropIndex.insert(FProperties[i].Name.toLower(), int(i));
}

const TPropInfo* TClassInfo::FindProperty(const QString& name) const
{
    // An exact match is tried first, without lower-casing; the index then catches spellings that
    // differ in case.
    for (const TPropInfo& p : FProperties) // short lists: an exact match needs no folding
        if (p.Name == name)
            return &p;
    auto it = FPropIndex.constFind(name.toLower());
    return it == FPropIndex.cend() ? nullptr : &FProperties[size_t(*it)];
}

const TFieldInfo* TClassInfo::FindField(const QString& name) const
{
    for (const TFieldInfo& f : FFields)
        if (f.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

const TMethodInfo* TClassInfo::FindMethod(const QString& name) const
{
    for (const TMethodInfo& m : FMethods)
        if (m.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &m;
    return nullptr;
}

QString Rtl::Internal::ClassNameFromTypeId(const std::type_info& typeId)
{
    int status = 0;
    // The demangler allocates with malloc, so free releases it; on failure the mangled name is
    // used and free(nullptr) does nothing.
    char* demangled = abi::__cxa_demangle(typeId.name(), nullptr, nullptr, &status);
    QString name = status == 0 && demangled ? QString::fromUtf8(demangled) : QString::fromUtf8(typeId.name());
    std::free(demangled);
    // Drop namespaces (outside template arguments): the stream name is the class's own.
    int depth = 0, cut = 0;
    // Only "::" outside angle brackets moves the cut: "Rtl::TFoo<Ns::TBar>" becomes
    // "TFoo<Ns::TBar>".
    for (int i = 0; i + 1 < name.size(); ++i) {
        const QChar c = name[i];
        if (c == u'<')
            ++depth;
        else if (c == u'>')
            --depth;
        else if (depth == 0 && c == u':' && name[i + 1] == u':')
            cut = i + 2;
    }
    return name.mid(cut);
}

bool Rtl::Internal::IsDirectBase(const std::type_info& derived, const std::type_info& base)
{
    // The Itanium ABI describes a single public non-virtual base with __si_class_type_info and
    // other inheritance with __vmi_class_type_info; a class without bases falls through to true.
    if (auto* single = dynamic_cast<const abi::__si_class_type_info*>(&derived))
        return *single->__base_type == base;
    if (auto* multiple = dynamic_cast<const abi::__vmi_class_type_info*>(&derived)) {
        for (unsigned i = 0; i < multiple->__base_count; ++i)
            if (*multiple->__base_info[i].__base_type == base)
                return true;
        return false;
    }
    return true;
}

void Rtl::Internal::MissingInherited(const std::type_info& derived, const std::type_info& named)
{
    throw EAssertionFailed(QStringLiteral("%1 must declare `using inherited = <its direct ancestor>;` (it sees %2's)")
                               .arg(ClassNameFromTypeId(derived), ClassNameFromTypeId(named)));
}

// --- property builder ---------------------------------------------------------------------

TPropInfo& TPropertyList::Add(const char* name, TTypeKind kind)
{
    TPropInfo info;
    info.Name = QString::fromUtf8(name);
    info.Kind = kind;
    // The search ignores case, so "tempo" replaces an inherited "Tempo" in its slot, with fresh
    // accessors and attributes.
    auto& props = FInfo.FProperties;
    for (size_t i = 0; i < props.size(); ++i) {
        if (props[i].Name.compare(info.Name, Qt::CaseInsensitive) == 0) {
            props[i] = std::move(info); // a redeclared property keeps its ancestor's place
            FLast = i;
            return props[i];
        }
    }
    props.push_back(std::move(info));
    FLast = props.size() - 1;
    return props.back();
}

// The index is resolved on each call because later push_backs may reallocate the vector and
// invalidate a stored reference.
TPropInfo& TPropRef::Info() { return FList.At(FIndex); }

TPropRef& TPropRef::Default(int64_t value)
{
    Info().HasDefault = true;
    Info().Default = value;
    return *this;
}

TPropRef& TPropRef::NoDefault()
{
    Info().NoDefault = true;
    // Clears a default set earlier in the chain so that the property is always written.
    Info().HasDefault = false;
    return *this;
}

TPropRef& TPropRef::Stored(bool stored)
{
    Info().StoredConst = stored;
    // IsStored prefers StoredFn, so a constant stored flag must drop any earlier function.
    Info().StoredFn = nullptr;
    return *this;
}

TPropRef& TPropRef::StoredFn(std::function<bool(const TObject*)> fn)
{
    Info().StoredFn = std::move(fn);
    return *this;
}

TPropRef& TPropRef::Named(const QString& integerTypeName)
{
    Info().TypeName = integerTypeName;
    return *this;
}

// --- registry -----------------------------------------------------------------------------

void RegisterClass(const TClassInfo* classInfo)
{
    std::unique_lock guard(RegistryLock());
    // Inserting the same class again overwrites the entry with the same pointer; a different class
    // with an equal name replaces the earlier one.
    ClassTable().insert(classInfo->ClassName().toLower(), classInfo);
}

const TClassInfo* GetClass(const QString& className)
{
    std::shared_lock guard(RegistryLock());
    return ClassTable().value(className.toLower(), nullptr);
}

const TClassInfo* FindClass(const QString& className)
{
    if (const TClassInfo* c = GetClass(className))
        return c;
    throw EClassNotFound(QStringLiteral("Class %1 not found").arg(className));
}

void CheckClassType(const TObject* instance)
{
    // A class without its own ClassType() answers its ancestor's description, whose TypeId differs
    // from the object's dynamic type.
    if (typeid(*instance) != instance->ClassType()->TypeId())
        throw EAssertionFailed(QStringLiteral("%1 does not override ClassType(); it answers %2")
                                   .arg(Rtl::Internal::ClassNameFromTypeId(typeid(*instance)), instance->ClassName()));
}
