/*
 * Keeps a local model of the console's meter levels as flat lists of float items, grouped into
 * numbered pages that share items. The TX32Meters constructor sizes the lists before building the
 * 16 pages, because the pages hold raw pointers into those lists. Pages 5 to 9 start with no fixed
 * items, and page 5 is built on demand from two selector parameters. ReceiveBlob writes pushed
 * blobs into the items and fires change callbacks, while SubscriptionGetBlob serialises pages for
 * answering subscriptions.
 */
#include "Remote/X32Meters.h"

#include "Units/NumberConversions.h"
#include "Units/TextUtils.h"

#include <QtEndian>
#include <cmath>

namespace Remote {

namespace {

bool SameLevel(double a, double b)
{
    // Both magnitudes above 1 use a relative tolerance of 1e-4, anything else an absolute one. For
    // example, 2 and 2.0003 differ by 0.0003, which is above 0.0002, so they count as different;
    // 0.5 and 0.50005 count as the same.
    const double difference = std::fabs(a - b);
    if (std::fabs(a) > 1 && std::fabs(b) > 1)
        return difference <= 0.0001 * std::min(std::fabs(a), std::fabs(b));
    return difference <= 0.0001;
}

// An integer literal's value in int range, or false.
bool PageNumber(const QString& text, int& number)
{
    int64_t value = 0;
    if (!IsIntegerString(text) || !TryStrToInt64Ex(text, value) || value < INT32_MIN || value > INT32_MAX)
        return false;
    number = int(value);
    return true;
}

} // namespace

void TMeterItemFloat::SetValue(float value)
{
    // The new value is always stored, but OnChange fires only for a change beyond SameLevel's
    // tolerance, so tiny jitter updates the item without any callback.
    const bool changed = !SameLevel(value, FValue);
    FValue = value;
    if (changed)
        DoChange();
}

double TMeterItemFloat::DisplayValue() const
{
    // The linear level becomes dB, so 1.0 gives 0 and 0.1 gives -20. Anything below 1e-6,
    // including zero and negative values, gives -90.
    return FValue >= 0.000001 ? 20 * std::log10(double(FValue)) : -90;
}

void TMeterItemFloat::SetDisplayValue(double dB)
{
    // This inverts DisplayValue for the non-floor range: -20 dB stores 0.1.
    FValue = float(std::pow(10.0, dB / 20));
}

void TMeterItemFloat::DoChange()
{
    if (OnChange)
        OnChange(this);
}

void TMeterList::SetCount(int count)
{
    // Clearing frees the old items, so this must run before any page takes pointers from the list,
    // as the constructor does.
    FItems.clear();
    for (int i = 0; i < count; ++i)
        FItems.push_back(std::make_unique<TMeterItemFloat>());
}

void TMeterPage::Add(const TMeterList& range)
{
    // Pages only borrow the item pointers, and the same item can sit on several pages.
    for (int i = 0; i < range.Count(); ++i)
        FMeters.push_back(range.Item(i));
}

TOSCValue TMeterPage::GetValueAt(int index) const
{
    // An out-of-range index yields an empty value here, while GetMeterItem throws.
    if (index < 0 || index >= Count())
        return EmptyValue();
    return FloatValue(FMeters[size_t(index)]->Value());
}

TMeterItemFloat* TMeterPage::GetMeterItem(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FMeters[size_t(index)];
}

TOSCValue TMeterPage::GetValue(const QString& address)
{
    // Only the page itself (empty sub-address) has a value: a blob with one float per meter, in
    // page order.
    if (!address.isEmpty())
        return EmptyValue();
    TOSCValue result;
    result.ValueType = oscBlob;
    result.ValueBlob.reserve(Count() * 4);
    for (TMeterItemFloat* item : FMeters)
        AppendBlobBytes(result.ValueBlob, FloatValue(item->Value()));
    return result;
}

void TMeterPage::DoChange()
{
    if (OnChange)
        OnChange(this);
}

TX32Meters::TX32Meters(TX32Object* parent, const QString& addressPart) : TX32Object(parent, addressPart)
{
    const std::pair<TMeterList*, int> counts[] = {
        {&FInput, 32}, {&FAuxReturns, 8}, {&FStFxReturns, 8}, {&FBusMasters, 16}, {&FMatrixes, 6},
        {&FGateGainReductions, 32}, {&FDynamicGainReduction, 32}, {&FMainLR, 2}, {&FMonoMC, 1},
        {&FBusMasterDynamicGainReduction, 16}, {&FMatrixDynamicGainReduction, 6},
        {&FMainLRDynamicGainReduction, 1}, {&FMonoMCDynamicGainReduction, 1}, {&FAuxSends, 6}, {&FOutputs, 16},
        {&FP16UltranetOutputs, 16}, {&FDigitalAESEBUOut, 2}, {&FMonitorOutputs, 2}, {&FGroupDCA, 8},
        {&FMixBus, 16}, {&FMeters10, 32}, {&FMonitor, 5}, {&FRecorder, 4}, {&FMeters14, 80}, {&FMeters15, 100},
    };
    for (const auto& [list, count] : counts)
        list->SetCount(count);
    const std::vector<std::vector<const TMeterList*>> pages = {
        {&FInput, &FAuxReturns, &FStFxReturns, &FBusMasters, &FMatrixes},
        {&FInput, &FGateGainReductions, &FDynamicGainReduction},
        {&FBusMasters, &FMatrixes, &FMainLR, &FMonoMC, &FBusMasterDynamicGainReduction, &FMatrixDynamicGainReduction,
         &FMainLRDynamicGainReduction, &FMonoMCDynamicGainReduction},
        {&FAuxSends, &FAuxReturns, &FStFxReturns},
        {&FInput, &FAuxReturns, &FOutputs, &FP16UltranetOutputs, &FAuxSends, &FDigitalAESEBUOut, &FMonitorOutputs},
        {}, {}, {}, {}, {},
        {&FMeters10}, {&FMonitor}, {&FRecorder}, {&FInput, &FAuxReturns, &FStFxReturns}, {&FMeters14}, {&FMeters15},
    };
    // These are the expected page sizes. For example, page 0 is 32+8+8+16+6 = 70 and page 13 is
    // 32+8+8 = 48.
    const int expected[PageCount] = {70, 96, 49, 22, 82, 0, 0, 0, 0, 0, 32, 5, 4, 48, 80, 100};
    for (int n = 0; n < PageCount; ++n) {
        auto* page = new TMeterPage(this, QString::number(n));
        for (const TMeterList* list : pages[size_t(n)])
            page->Add(*list);
        FPages.push_back(page);
        // Pages 5 to 9 are kept so that each page's index matches its number, but they are neither
        // size-checked nor registered.
        if (n >= 5 && n <= 9)
            continue;
        RtlAssert(page->Count() == expected[n]);
        FRegisteredItems.AddItem(page);
    }
}

TX32Meters::~TX32Meters()
{
    // The registry is emptied before the pages it lists are deleted; the object owns the pages.
    FRegisteredItems.Clear();
    for (TMeterPage* page : FPages)
        delete page;
}

TMeterPage* TX32Meters::PageWithMeterID(const QString& id) const
{
    // The page is matched by its exact name string, and names are plain decimal numbers.
    for (TMeterPage* page : FPages)
        if (page->AddressPart() == id)
            return page;
    return nullptr;
}

TMeterPage* TX32Meters::GetPage(int index) const
{
    if (index < 0 || index >= PageCount)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FPages[size_t(index)];
}

std::vector<TMeterItemFloat*> TX32Meters::Page5Items(int param1, int param2) const
{
    std::vector<TMeterItemFloat*> items;
    // Any parameter outside 0..3 gives an empty list. Otherwise the result is always 27 entries:
    // 16 chosen by param1, 8 by param2, then 2 main LR and 1 mono.
    if (param1 < 0 || param1 > 3 || param2 < 0 || param2 > 3)
        return items;
    auto add = [&](const TMeterList& list, int from, int count) {
        for (int i = from; i < from + count; ++i)
            items.push_back(list.Item(i));
    };
    switch (param1) {
    case 0: add(FInput, 0, 16); break;
    case 1: add(FInput, 16, 16); break;
    case 2: add(FAuxReturns, 0, 8); add(FStFxReturns, 0, 8); break;
    default: add(FBusMasters, 0, 16); break;
    }
    switch (param2) {
    case 0: add(FGroupDCA, 0, 8); break;
    case 1: add(FMixBus, 0, 8); break;
    case 2: add(FMixBus, 8, 8); break;
    default:
        add(FMatrixes, 0, 6);
        // The six matrixes are padded to eight with null slots, which are written as 0 and skipped
        // on receive.
        items.push_back(nullptr);
        items.push_back(nullptr);
        break;
    }
    add(FMainLR, 0, 2);
    add(FMonoMC, 0, 1);
    return items;
}

int TX32Meters::SubscriptionGetBlob(const QString& meterPageID, int param1, int param2, QByteArray& blob) const
{
    // Returns how many values were appended. An empty id gives n 0, but no page has an empty name,
    // so it returns 0.
    int n = 0;
    if (!meterPageID.isEmpty() && !PageNumber(FoldDigits(meterPageID), n))
        return 0;
    if ((n >= 0 && n <= 4) || (n >= 7 && n <= 14)) {
        TMeterPage* page = PageWithMeterID(meterPageID);
        if (!page)
            return 0;
        for (int i = 0; i < page->Count(); ++i)
            AppendBlobBytes(blob, page->GetValueAt(i));
        return page->Count();
    }
    if (n == 5) {
        const std::vector<TMeterItemFloat*> items = Page5Items(param1, param2);
        if (items.empty())
            return 0;
        TMeterBlob target;
        for (TMeterItemFloat* item : items)
            WriteMeterFloat(target, item ? item->Value() : 0.0f);
        blob += target.Bytes;
        return target.Count;
    }
    if (n == 15) {
        TMeterBlob target;
        for (int i = 0; i < FMeters15.Count(); ++i)
            WriteMeterWord(target, double(FMeters15.Item(i)->Value()) * 65535 - 32768);
        blob += target.Bytes;
        return FMeters15.Count() / 2;
    }
    return 0;
}

bool TX32Meters::ReceiveBlob(const QString& address, int param1, int param2, const QByteArray& content)
{
    const QString prefix = QStringLiteral("/meters/");
    // Addresses outside "/meters/" are not meter data and count as handled.
    if (!address.startsWith(prefix, Qt::CaseInsensitive))
        return true;
    int n = -1;
    if (!PageNumber(address.mid(prefix.size()), n))
        n = -1;
    // An unparsable page number becomes -1, and GetPage then throws.
    TMeterPage* page = GetPage(n);
    if (content.size() < 4)
        return false;   // no count: nothing to read
    const int count = qFromLittleEndian<int32_t>(content.constData());
    qsizetype pos = 4;
    auto readFloat = [&](float& value) {
        if (content.size() - pos < 4)
            return false;
        value = qFromLittleEndian<float>(content.constData() + pos);
        pos += 4;
        return true;
    };
    if ((n >= 0 && n <= 4) || (n >= 7 && n <= 14)) {
        // Fixed pages need the count word to match the page size exactly. Data that runs short
        // stops with false after the earlier items have been set. The page callback fires once,
        // after all items are written.
        if (count != page->Count()) {
            LogLine(QStringLiteral("meter read error (2)"));
            return false;
        }
        for (int i = 0; i < count; ++i) {
            float value = 0;
            if (!readFloat(value)) {
                LogLine(QStringLiteral("meter read error (1)"));
                return false;
            }
            page->GetMeterItem(i)->SetValue(value);
        }
        page->DoChange();
        return true;
    }
    if (n == 5) {
        const std::vector<TMeterItemFloat*> items = Page5Items(param1, param2);
        // Page 5 needs exactly 27 values and valid selectors. Values are read until the data runs
        // out, and null slots consume a value without storing it.
        if (count != 27 || items.empty()) {
            LogLine(QStringLiteral("meter read error (3)"));
            return false;
        }
        for (TMeterItemFloat* item : items) {
            float value = 0;
            if (readFloat(value) && item)
                item->SetValue(value);
        }
        return true;
    }
    // Other page numbers, such as 6 and 15, are accepted and ignored.
    return true;
}

} // namespace Remote
