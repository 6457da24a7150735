// IPTC metadata as a list of datasets (record number, dataset number, raw value bytes): to and
// from the standard IIM buffer, optionally inside the Photoshop 3.0 image-resource block image
// files carry it in, and to and from a compact stream format of its own.
#pragma once

#include "Platform/Rtl/Object.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

class TStream;

class TIEIPTCInfoList : public TObject {
public:
    TIEIPTCInfoList() = default;

    // Set by every change; false after a non-empty standard buffer was read, and at creation.
    bool UserChanged = false;
    int32_t Count() const { return int32_t(FItems.size()); }

    int32_t AddStringItem(int32_t recordNumber, int32_t dataSet, const QByteArray& value);
    int32_t AddBufferItem(int32_t recordNumber, int32_t dataSet, const void* buffer, int32_t bufferLength);
    void InsertStringItem(int32_t index, int32_t recordNumber, int32_t dataSet, const QByteArray& value);
    void Clear();
    int32_t IndexOf(int32_t recordNumber, int32_t dataSet) const;
    void DeleteItem(int32_t index);
    void Assign(const TIEIPTCInfoList* source);

    // Out of range: nil, 0, the empty text.
    const uint8_t* GetItemData(int32_t index) const;
    int32_t GetItemLength(int32_t index) const;
    QByteArray GetItemBytes(int32_t index) const;
    // The value as text in the default 8-bit code page.
    QString GetStrings(int32_t index) const;
    // The setters raise EListError for an index out of range.
    void SetStrings(int32_t index, const QString& value);
    int32_t GetRecordNumber(int32_t index) const;
    void SetRecordNumber(int32_t index, int32_t value);
    int32_t GetDataSet(int32_t index) const;
    void SetDataSet(int32_t index, int32_t value);

    // Version 0, count, then record, dataset, length and the bytes of each item (little-endian).
    void SaveToStream(TStream& stream) const;
    // Replaces the list. A count or length that the rest of the stream cannot hold raises
    // EReadError and keeps the list as it was.
    void LoadFromStream(TStream& stream);

    // The IIM datasets (record 2 dataset 0 and empty values left out), after the record-version
    // dataset or, with writeHeader, inside an "8BIM" $0404 resource; padded to an even length.
    // Empty for an empty list.
    QByteArray SaveToStandardBuffer(bool writeHeader) const;
    // Replaces the list by the datasets of an IIM buffer (with or without the Photoshop header);
    // reading stops at the first dataset that does not fit. True when any was read.
    bool LoadFromStandardBuffer(const void* buffer, int64_t bufferLength);

private:
    struct TItem {
        int32_t RecordNumber = 0, DataSet = 0;
        QByteArray Value;
    };
    const TItem& Checked(int32_t index) const;
    std::vector<TItem> FItems;
};
