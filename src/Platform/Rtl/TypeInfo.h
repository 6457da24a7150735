// Run-time type information: class descriptions, published properties, enumeration names,
// named integer types and the one class registry that finds and creates classes by name.
//
// A class takes part by naming its ancestor, overriding ClassType() and (when it publishes
// properties of its own) declaring them in one static builder, in declaration order:
//
//   class TSongInfo : public TPersistent {
//   public:
//       using inherited = TPersistent;
//       const TClassInfo* ClassType() const override { return ClassOf<TSongInfo>(); }
//       static void DeclareProperties(TPropertyList& p)
//       {
//           p.String("Title", &TSongInfo::Title, &TSongInfo::SetTitle);
//           p.Integer("Tempo", &TSongInfo::FTempo).Default(120);
//           p.Enum("Kind", &TSongInfo::FKind, SongKindNames()).Default(skSong);
//       }
//       ...
//   };
//
// The ancestor's properties come first; declaring a name the ancestor has replaces its entry
// in place (a redeclared property keeps its place). Descriptions are built once, on first use,
// and are immutable afterwards: any thread may read them.
#pragma once

#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/Object.h"
#include "Platform/Rtl/Variant.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <vector>

class TComponent;
class TPropertyList;

QV_DECLARE_EXCEPTION(EClassNotFound, Exception); // "Class %s not found"

enum class TTypeKind : uint8_t {
    tkInteger, tkInt64, tkEnumeration, tkSet, tkChar, tkWChar, tkString, tkFloat, tkClass, tkMethod, tkVariant
};

// The precise type of a floating-point property (all are streamed as 80-bit extended).
enum class TFloatType : uint8_t { ftSingle, ftDouble, ftExtended, ftComp, ftCurr, ftDateTime };

// The names of an enumeration's values by ordinal; also the member names of a set over it.
// Lookups by name ignore case. Build one per type with a function-local static.
class TEnumNames {
public:
    TEnumNames(QString typeName, QStringList names) : FTypeName(std::move(typeName)), FNames(std::move(names)) {}
    const QString& TypeName() const { return FTypeName; }
    const QStringList& Names() const { return FNames; }
    int Count() const { return int(FNames.size()); }
    QString Name(int64_t ordinal) const; // "" when out of range
    int IndexOf(const QString& name) const; // -1 when unknown
private:
    QString FTypeName;
    QStringList FNames;
};

const TEnumNames& BooleanNames(); // False, True

// A named integer type: values that have a name are streamed as that identifier (clNone for
// 0x1FFFFFFF). When several names share a value, the first is written; both are read.
struct TIdentMapEntry {
    int32_t Value;
    const char* Name;
};

class TIntegerIdents {
public:
    TIntegerIdents(QString typeName, std::vector<TIdentMapEntry> entries);
    const QString& TypeName() const { return FTypeName; }
    bool IntToIdent(int32_t value, QString& ident) const;
    bool IdentToInt(const QString& ident, int32_t& value) const; // ignores case
private:
    QString FTypeName;
    QHash<int32_t, QString> FByValue;
    QHash<QString, int32_t> FByName; // lower-case keys
};

// Registers the identifiers of a named integer type (once, at start-up; again replaces).
void RegisterIntegerConsts(const QString& typeName, std::vector<TIdentMapEntry> entries);
const TIntegerIdents* FindIntegerIdents(const QString& typeName); // nullptr when none

// One published property. Only the accessors of its kind are set. Objects are passed as
// TObject*; the accessors cast to the declaring class.
struct TPropInfo {
    QString Name;
    TTypeKind Kind = TTypeKind::tkInteger;
    TFloatType FloatType = TFloatType::ftDouble;
    const TEnumNames* EnumNames = nullptr; // enumerations and sets
    QString TypeName;                     // named integer type (TColor, TCursor, ...)
    bool HasDefault = false;              // ordinal, set and 64-bit: the declared default
    int64_t Default = 0;
    bool NoDefault = false;               // float and string: always written
    bool HasSetter = false;
    std::function<bool(const TObject*)> StoredFn; // null: stored
    bool StoredConst = true;

    std::function<int64_t(const TObject*)> GetOrd;           // integer, 64-bit, enum, set, char
    std::function<void(TObject*, int64_t)> SetOrd;
    std::function<QString(const TObject*)> GetStr;
    std::function<void(TObject*, const QString&)> SetStr;
    std::function<long double(const TObject*)> GetFloat;
    std::function<void(TObject*, long double)> SetFloat;
    std::function<TObject*(const TObject*)> GetObj;
    std::function<bool(TObject*, TObject*)> SetObj;          // false: wrong class
    std::function<TVariant(const TObject*)> GetVar;
    std::function<void(TObject*, const TVariant&)> SetVar;
    std::function<bool(const TObject*)> MethodAssigned;
    std::function<bool(TObject*, const std::any&)> SetMethod; // false: other signature
    std::function<void(TObject*)> ClearMethod;

    bool IsStored(const TObject* instance) const { return StoredFn ? StoredFn(instance) : StoredConst; }
};

// A published field (a form's component pointer) and a published method (an event handler),
// found by name when a form resource binds them.
struct TFieldInfo {
    QString Name;
    std::function<bool(TObject* root, TObject* value)> Set; // false: wrong class
};

struct TMethodInfo {
    QString Name;
    std::function<std::any(TObject* root)> Bind; // a std::function of the handler's signature
};

// The run-time description of a class.
class TClassInfo {
public:
    using TFactory = std::function<TObject*(TComponent* owner)>;
    TClassInfo(QString name, const TClassInfo* parent, const std::type_info& typeId, TFactory factory);

    const QString& ClassName() const { return FClassName; }
    const TClassInfo* Parent() const { return FParent; }
    const std::type_info& TypeId() const { return *FTypeId; }
    bool InheritsFrom(const TClassInfo* ancestor) const;
    bool IsAbstract() const { return !FFactory; }
    // The virtual constructor: components get their owner; others ignore it.
    // Raises EInvalidOperation for an abstract class.
    TObject* CreateInstance(TComponent* owner = nullptr) const;

    const std::vector<TPropInfo>& Properties() const { return FProperties; }
    const TPropInfo* FindProperty(const QString& name) const;  // ignores case
    const TFieldInfo* FindField(const QString& name) const;    // ignores case
    const TMethodInfo* FindMethod(const QString& name) const;  // ignores case

private:
    friend class TPropertyList;
    template <class T> friend const TClassInfo* ClassOf();
    void Index();

    QString FClassName;
    const TClassInfo* FParent;
    const std::type_info* FTypeId;
    TFactory FFactory;
    std::vector<TPropInfo> FProperties;
    std::vector<TFieldInfo> FFields;
    std::vector<TMethodInfo> FMethods;
    QHash<QString, int> FPropIndex; // lower-case name -> index
};

namespace Rtl::Internal {
QString ClassNameFromTypeId(const std::type_info& typeId);
// Whether base is a direct base class of derived (true where the ABI cannot tell).
bool IsDirectBase(const std::type_info& derived, const std::type_info& base);
[[noreturn]] void MissingInherited(const std::type_info& derived, const std::type_info& named);

template <class M> struct TMemberTraits;
template <class T, class V> struct TMemberTraits<V T::*> {
    using Class = T;
    using Value = std::remove_cvref_t<V>;
};
template <class T, class V> struct TMemberTraits<V (T::*)() const> {
    using Class = T;
    using Value = std::remove_cvref_t<V>;
};
template <class T, class V> struct TMemberTraits<V (T::*)() const noexcept> {
    using Class = T;
    using Value = std::remove_cvref_t<V>;
};

template <class G> auto MakeGetter(G get)
{
    using T = typename TMemberTraits<G>::Class;
    using V = typename TMemberTraits<G>::Value;
    return [get](const TObject* o) -> V {
        if constexpr (std::is_member_object_pointer_v<G>)
            return static_cast<const T*>(o)->*get;
        else
            return (static_cast<const T*>(o)->*get)();
    };
}

template <class T, class S> auto MakeSetter(void (T::*set)(S))
{
    return [set](TObject* o, std::remove_cvref_t<S> v) { (static_cast<T*>(o)->*set)(std::move(v)); };
}
template <class T, class V> auto MakeSetter(V T::*field)
{
    return [field](TObject* o, V v) { static_cast<T*>(o)->*field = std::move(v); };
}
} // namespace Rtl::Internal

// A builder handle for the property just declared: chain the optional attributes.
class TPropRef {
public:
    TPropRef(TPropertyList& list, size_t index) : FList(list), FIndex(index) {}
    TPropRef& Default(int64_t value);            // ordinal, set, 64-bit: skipped when equal
    TPropRef& NoDefault();                       // float, string: always written
    TPropRef& Stored(bool stored);
    template <class T> TPropRef& Stored(bool (T::*isStored)() const)
    {
        return StoredFn([isStored](const TObject* o) { return (static_cast<const T*>(o)->*isStored)(); });
    }
    TPropRef& StoredFn(std::function<bool(const TObject*)> fn);
    TPropRef& Named(const QString& integerTypeName); // integer of a named type (TColor, TCursor)
private:
    TPropInfo& Info();
    TPropertyList& FList;
    size_t FIndex;
};

// The builder a class's DeclareProperties receives. Getter: a const member function or a data
// member; setter: a member function taking the value, a data member, or none (read-only:
// never written, still readable as a sub-object path).
class TPropertyList {
public:
    explicit TPropertyList(TClassInfo& info) : FInfo(info) {}

    template <class G, class S = std::nullptr_t> TPropRef Integer(const char* name, G get, S set = nullptr)
    {
        return Ordinal(name, TTypeKind::tkInteger, get, set);
    }
    template <class G, class S = std::nullptr_t> TPropRef Int64(const char* name, G get, S set = nullptr)
    {
        return Ordinal(name, TTypeKind::tkInt64, get, set);
    }
    template <class G, class S = std::nullptr_t> TPropRef Boolean(const char* name, G get, S set = nullptr)
    {
        return Enum(name, get, set, BooleanNames());
    }
    template <class G, class S = std::nullptr_t> TPropRef Char(const char* name, G get, S set = nullptr)
    {
        return Ordinal(name, TTypeKind::tkWChar, get, set);
    }
    // Enumerations: the value's ordinal indexes the names.
    template <class G> TPropRef Enum(const char* name, G get, const TEnumNames& names)
    {
        return Enum(name, get, nullptr, names);
    }
    template <class G, class S> TPropRef Enum(const char* name, G get, S set, const TEnumNames& names)
    {
        TPropRef r = Ordinal(name, TTypeKind::tkEnumeration, get, set);
        Last().EnumNames = &names;
        return r;
    }
    // Sets: bit n of the (unsigned) value is the member with ordinal n, n < 32.
    template <class G> TPropRef Set(const char* name, G get, const TEnumNames& names)
    {
        return Set(name, get, nullptr, names);
    }
    template <class G, class S> TPropRef Set(const char* name, G get, S set, const TEnumNames& names)
    {
        TPropRef r = Ordinal(name, TTypeKind::tkSet, get, set);
        Last().EnumNames = &names;
        return r;
    }
    template <class G, class S = std::nullptr_t> TPropRef String(const char* name, G get, S set = nullptr)
    {
        TPropInfo& p = Add(name, TTypeKind::tkString);
        p.GetStr = [g = Rtl::Internal::MakeGetter(get)](const TObject* o) { return QString(g(o)); };
        if (auto s = Setter(get, set))
            p.SetStr = [s = *s](TObject* o, const QString& v) { s(o, v); };
        p.HasSetter = bool(p.SetStr);
        return Ref();
    }
    template <class G, class S = std::nullptr_t>
    TPropRef Float(const char* name, G get, S set = nullptr, TFloatType type = TFloatType::ftDouble)
    {
        using V = typename Rtl::Internal::TMemberTraits<G>::Value;
        TPropInfo& p = Add(name, TTypeKind::tkFloat);
        p.FloatType = type;
        p.GetFloat = [g = Rtl::Internal::MakeGetter(get)](const TObject* o) { return static_cast<long double>(g(o)); };
        if (auto s = Setter(get, set))
            p.SetFloat = [s = *s](TObject* o, long double v) { s(o, static_cast<V>(v)); };
        p.HasSetter = bool(p.SetFloat);
        return Ref();
    }
    // Object properties: a persistent sub-object (its properties are streamed with a dotted
    // prefix; a collection as its items), or a reference to another component (by name).
    // As in the original, a sub-object is written only when the property has a setter
    // (usually one that Assigns), unless it is a component marked as sub-component.
    template <class G, class S = std::nullptr_t> TPropRef Object(const char* name, G get, S set = nullptr)
    {
        using V = typename Rtl::Internal::TMemberTraits<G>::Value;
        static_assert(std::is_pointer_v<V>, "an object property holds a pointer");
        using C = std::remove_pointer_t<V>;
        TPropInfo& p = Add(name, TTypeKind::tkClass);
        p.GetObj = [g = Rtl::Internal::MakeGetter(get)](const TObject* o) -> TObject* { return g(o); };
        if (auto s = Setter(get, set))
            p.SetObj = [s = *s](TObject* o, TObject* v) {
                C* typed = v ? dynamic_cast<C*>(v) : nullptr;
                if (v && !typed)
                    return false;
                s(o, typed);
                return true;
            };
        p.HasSetter = bool(p.SetObj);
        return Ref();
    }
    // Event handlers: a std::function field; streamed as the name of the root's published
    // method it is bound to.
    template <class T, class Sig> TPropRef Method(const char* name, std::function<Sig> T::*field)
    {
        TPropInfo& p = Add(name, TTypeKind::tkMethod);
        p.MethodAssigned = [field](const TObject* o) { return bool(static_cast<const T*>(o)->*field); };
        p.SetMethod = [field](TObject* o, const std::any& handler) {
            auto* f = std::any_cast<std::function<Sig>>(&handler);
            if (!f)
                return false;
            static_cast<T*>(o)->*field = *f;
            return true;
        };
        p.ClearMethod = [field](TObject* o) { static_cast<T*>(o)->*field = nullptr; };
        p.HasSetter = true;
        return Ref();
    }
    template <class G, class S = std::nullptr_t> TPropRef Variant(const char* name, G get, S set = nullptr)
    {
        TPropInfo& p = Add(name, TTypeKind::tkVariant);
        p.GetVar = [g = Rtl::Internal::MakeGetter(get)](const TObject* o) { return TVariant(g(o)); };
        if (auto s = Setter(get, set))
            p.SetVar = [s = *s](TObject* o, const TVariant& v) { s(o, v); };
        p.HasSetter = bool(p.SetVar);
        return Ref();
    }

    // A published field a form resource fills with the component of that name.
    template <class T, class C> void Field(const char* name, C* T::*field)
    {
        FInfo.FFields.push_back({QString::fromUtf8(name), [field](TObject* root, TObject* value) {
                                     C* typed = dynamic_cast<C*>(value);
                                     if (value && !typed)
                                         return false;
                                     static_cast<T*>(root)->*field = typed;
                                     return true;
                                 }});
    }
    // A published method an event property of a form resource may name.
    template <class T, class R, class... A> void Handler(const char* name, R (T::*method)(A...))
    {
        FInfo.FMethods.push_back({QString::fromUtf8(name), [method](TObject* root) {
                                      T* r = static_cast<T*>(root);
                                      return std::any(std::function<R(A...)>(
                                          [r, method](A... args) { return (r->*method)(std::forward<A>(args)...); }));
                                  }});
    }

private:
    friend class TPropRef;
    TPropInfo& Add(const char* name, TTypeKind kind);
    TPropInfo& Last() { return FInfo.FProperties[FLast]; }
    TPropInfo& At(size_t index) { return FInfo.FProperties[index]; }
    TPropRef Ref() { return TPropRef(*this, FLast); }

    template <class G, class S> static auto Setter(G get, S set)
    {
        using V = typename Rtl::Internal::TMemberTraits<G>::Value;
        using Fn = std::function<void(TObject*, V)>;
        if constexpr (!std::is_same_v<S, std::nullptr_t>)
            return std::optional<Fn>(Fn(Rtl::Internal::MakeSetter(set)));
        else if constexpr (std::is_member_object_pointer_v<G>)
            return std::optional<Fn>(Fn(Rtl::Internal::MakeSetter(get)));
        else
            return std::optional<Fn>();
    }

    template <class G, class S> TPropRef Ordinal(const char* name, TTypeKind kind, G get, S set)
    {
        using V = typename Rtl::Internal::TMemberTraits<G>::Value;
        static_assert(std::is_integral_v<V> || std::is_enum_v<V> || std::is_same_v<V, QChar>,
                      "an ordinal property holds an integer, an enumeration or a character");
        TPropInfo& p = Add(name, kind);
        p.GetOrd = [g = Rtl::Internal::MakeGetter(get)](const TObject* o) { return ToOrd(g(o)); };
        if (auto s = Setter(get, set))
            p.SetOrd = [s = *s](TObject* o, int64_t v) { s(o, FromOrd<V>(v)); };
        p.HasSetter = bool(p.SetOrd);
        return Ref();
    }
    template <class V> static int64_t ToOrd(V v)
    {
        if constexpr (std::is_same_v<V, QChar>)
            return v.unicode();
        else
            return static_cast<int64_t>(v);
    }
    template <class V> static V FromOrd(int64_t v)
    {
        if constexpr (std::is_same_v<V, QChar>)
            return QChar(char16_t(v));
        else
            return static_cast<V>(v);
    }

    TClassInfo& FInfo;
    size_t FLast = 0;
};

namespace Rtl::Internal {
template <class T> concept HasOwnDeclare = requires(TPropertyList& p) { T::DeclareProperties(p); };

template <class T> TClassInfo::TFactory FactoryOf()
{
    if constexpr (std::is_abstract_v<T>)
        return {};
    else if constexpr (std::is_constructible_v<T, TComponent*>)
        return [](TComponent* owner) -> TObject* { return new T(owner); };
    else if constexpr (std::is_default_constructible_v<T>)
        return [](TComponent*) -> TObject* { return new T(); };
    else
        return {};
}
} // namespace Rtl::Internal

// The description of class T (built once, thread-safe). T names its direct ancestor as
// `inherited`; its own DeclareProperties, when it has one, adds to the ancestor's list.
template <class T> const TClassInfo* ClassOf()
{
    static const TClassInfo* info = [] {
        const TClassInfo* parent = nullptr;
        if constexpr (!std::is_same_v<T, TObject>) {
            static_assert(std::is_base_of_v<typename T::inherited, T> && !std::is_same_v<typename T::inherited, T>,
                          "`using inherited = <direct ancestor>;` is missing");
            // A class that forgets `using inherited` sees its grandparent's: caught here.
            if (!Rtl::Internal::IsDirectBase(typeid(T), typeid(typename T::inherited)))
                Rtl::Internal::MissingInherited(typeid(T), typeid(typename T::inherited));
            parent = ClassOf<typename T::inherited>();
        }
        auto* c = new TClassInfo(Rtl::Internal::ClassNameFromTypeId(typeid(T)), parent, typeid(T),
                                 Rtl::Internal::FactoryOf<T>());
        if (parent) {
            c->FProperties = parent->FProperties;
            c->FFields = parent->FFields;
            c->FMethods = parent->FMethods;
        }
        if constexpr (!std::is_same_v<T, TObject> && Rtl::Internal::HasOwnDeclare<T>) {
            bool own = true;
            if constexpr (Rtl::Internal::HasOwnDeclare<typename T::inherited>)
                own = &T::DeclareProperties != &T::inherited::DeclareProperties;
            if (own) {
                TPropertyList list(*c);
                T::DeclareProperties(list);
            }
        }
        c->Index();
        return c;
    }();
    return info;
}

// The class registry: one table of classes by name (ignoring case), filled by the explicit
// registration functions of each layer (RegisterRtlClasses, ...). Safe to read from any thread.
void RegisterClass(const TClassInfo* classInfo); // registering the same class again is harmless
template <class T> void RegisterClass() { RegisterClass(ClassOf<T>()); }
const TClassInfo* GetClass(const QString& className);  // nullptr when not registered
const TClassInfo* FindClass(const QString& className); // raises EClassNotFound

// Raises EAssertionFailed when an object's class did not override ClassType(): its stream
// would carry the ancestor's name and miss its own properties.
void CheckClassType(const TObject* instance);
