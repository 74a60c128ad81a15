/*
 * Converts between COM variants and the (qv) pair that travels on the bus, and registers that pair
 * with QtDBus. ToWire first resolves by-reference variants, then keeps the variant's type tag and
 * maps each supported type to a single D-Bus value. FromWire reads the tag, checks that the
 * carried D-Bus type fits it, and rebuilds a variant of exactly that tag. Unsupported tags and
 * mismatched pairs fail: with DISP_E_TYPEMISMATCH when sending and with DISP_E_BADVARTYPE when
 * receiving. RegisterWireTypes must run before a WireValue, or a list of them, is marshalled.
 */
#include "platform/combus/wire_variant.h"

#include <QDBusMetaType>
#include <cstring>
#include <mutex>

#include "platform/com/content_variants.h"

namespace pgh::combus {

QDBusArgument& operator<<(QDBusArgument& arg, const WireValue& v) {
    // Both operators must read and write the tag and then the value in the same order, or every
    // pair is misread.
    arg.beginStructure();
    arg << v.vt << v.value;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, WireValue& v) {
    arg.beginStructure();
    arg >> v.vt >> v.value;
    arg.endStructure();
    return arg;
}

void RegisterWireTypes() {
    // call_once makes repeated or concurrent calls register the types only once.
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<WireValue>();
        qDBusRegisterMetaType<QList<WireValue>>();
    });
}

namespace {

// Text that D-Bus can carry as a string: valid UTF-16 (no lone surrogates) without NULs.
bool CleanText(std::u16string_view s) {
    // For example, a NUL fails. A high surrogate followed by a low one passes as a pair, and i
    // skips the low one. A lone low surrogate fails.
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c == 0) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

}  // namespace

HRESULT ToWire(const VARIANT& in, WireValue* out) {
    Variant v;
    // Copying through VariantCopyInd is how by-reference arguments travel by value. The owned copy
    // is freed on return.
    HRESULT hr = VariantCopyInd(&v, &in);
    if (FAILED(hr)) return hr;
    out->vt = v.vt;
    QVariant q;
    switch (v.vt) {
        case VT_EMPTY:
        case VT_NULL:
            // Only the tag matters here. The int32 zero fills the required value, and FromWire
            // ignores it for these tags.
            q = QVariant(static_cast<qint32>(0));
            break;
        case VT_I1:
            // Signed and narrow integers all widen to a 64-bit signed value (x). VT_UI8 alone uses
            // t, because values above the signed maximum would not fit.
            q = QVariant(static_cast<qlonglong>(v.cVal));
            break;
        case VT_UI1:
            q = QVariant(static_cast<qlonglong>(v.bVal));
            break;
        case VT_I2:
            q = QVariant(static_cast<qlonglong>(v.iVal));
            break;
        case VT_UI2:
            q = QVariant(static_cast<qlonglong>(v.uiVal));
            break;
        case VT_I4:
        case VT_INT:
            q = QVariant(static_cast<qlonglong>(v.lVal));
            break;
        case VT_UI4:
        case VT_UINT:
            q = QVariant(static_cast<qlonglong>(v.ulVal));
            break;
        case VT_I8:
            q = QVariant(static_cast<qlonglong>(v.llVal));
            break;
        case VT_UI8:
            q = QVariant(static_cast<qulonglong>(v.ullVal));
            break;
        case VT_ERROR:
            // The result code is widened with its sign, so a failure code such as 0x80004005
            // travels as a negative number.
            q = QVariant(static_cast<qlonglong>(v.scode));
            break;
        case VT_R4:
            // VT_R4 is widened to double here and narrowed back to float by FromWire.
            q = QVariant(static_cast<double>(v.fltVal));
            break;
        case VT_R8:
            q = QVariant(v.dblVal);
            break;
        case VT_DATE:
            q = QVariant(v.date);
            break;
        case VT_BOOL:
            // Any nonzero boolVal becomes true.
            q = QVariant(v.boolVal != VARIANT_FALSE);
            break;
        case VT_BSTR: {
            std::u16string_view text = BstrView(v.bstrVal);
            // Text that is not clean travels as its raw UTF-16 code units, two bytes each, so 3
            // units become 6 bytes. The VT_BSTR tag tells the receiver it is text.
            if (CleanText(text))
                q = QVariant(QString(reinterpret_cast<const QChar*>(text.data()),
                                     static_cast<qsizetype>(text.size())));
            else
                q = QVariant(QByteArray(reinterpret_cast<const char*>(text.data()),
                                        static_cast<qsizetype>(text.size() * 2)));
            break;
        }
        case VT_ARRAY | VT_UI1: {
            auto bytes = VariantToBytes(v);
            // Arrays that VariantToBytes cannot turn into bytes are refused.
            if (!bytes) return DISP_E_TYPEMISMATCH;
            q = QVariant(QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())));
            break;
        }
        default:
            return DISP_E_TYPEMISMATCH;
    }
    out->value = QDBusVariant(q);
    return S_OK;
}

HRESULT FromWire(const WireValue& wire, Variant* out) {
    const QVariant& q = wire.value.variant();
    const int type = q.metaType().id();
    auto as_int = [&](qlonglong* n) {
        // A 32-bit int, a 64-bit int and an unsigned 64-bit int are all accepted as integers.
        if (type != QMetaType::LongLong && type != QMetaType::Int && type != QMetaType::ULongLong)
            return false;
        *n = q.toLongLong();
        return true;
    };
    Variant v;
    qlonglong n = 0;
    switch (wire.vt) {
        case VT_EMPTY:
            break;
        case VT_NULL:
            v = Variant::Null();
            break;
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_INT:
        case VT_UI4:
        case VT_UINT:
        case VT_I8:
        case VT_ERROR: {
            if (!as_int(&n)) return DISP_E_BADVARTYPE;
            // The value is widened to Int64 and then narrowed to the tag by VariantChangeType,
            // which fails when the value does not fit. For example, tag VT_I1 with 300 gives
            // DISP_E_BADVARTYPE. VT_ERROR skips the conversion and takes n as the result code.
            Variant wide = Variant::Int64(n);
            HRESULT hr = wire.vt == VT_ERROR ? S_OK : VariantChangeType(&v, &wide, 0, wire.vt);
            if (wire.vt == VT_ERROR) v = Variant::Error(static_cast<HRESULT>(n));
            if (FAILED(hr)) return DISP_E_BADVARTYPE;
            break;
        }
        case VT_UI8:
            if (type != QMetaType::ULongLong && type != QMetaType::LongLong)
                return DISP_E_BADVARTYPE;
            v.vt = VT_UI8;
            v.ullVal = q.toULongLong();
            break;
        case VT_R4:
        case VT_R8:
        case VT_DATE:
            // VT_R4, VT_R8 and VT_DATE each require a double on the wire.
            if (type != QMetaType::Double) return DISP_E_BADVARTYPE;
            if (wire.vt == VT_R4) {
                v.vt = VT_R4;
                v.fltVal = static_cast<float>(q.toDouble());
            } else if (wire.vt == VT_DATE) {
                v = Variant::Date(q.toDouble());
            } else {
                v = Variant(q.toDouble());
            }
            break;
        case VT_BOOL:
            if (type != QMetaType::Bool) return DISP_E_BADVARTYPE;
            v = Variant(q.toBool());
            break;
        case VT_BSTR:
            if (type == QMetaType::QString) {
                QString s = q.toString();
                v = Variant(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()),
                                                static_cast<std::size_t>(s.size())));
            } else if (type == QMetaType::QByteArray) {
                QByteArray b = q.toByteArray();
                // An odd byte count cannot be UTF-16 code units. Six bytes give three units,
                // copied as they stand.
                if (b.size() % 2 != 0) return DISP_E_BADVARTYPE;
                std::u16string text(static_cast<std::size_t>(b.size() / 2), u'\0');
                std::memcpy(text.data(), b.constData(), static_cast<std::size_t>(b.size()));
                v = Variant(std::u16string_view(text));
            } else {
                return DISP_E_BADVARTYPE;
            }
            break;
        case VT_ARRAY | VT_UI1: {
            if (type != QMetaType::QByteArray) return DISP_E_BADVARTYPE;
            QByteArray b = q.toByteArray();
            v = BytesToVariant(std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
            break;
        }
        default:
            return DISP_E_BADVARTYPE;
    }
    *out = std::move(v);
    return S_OK;
}

}  // namespace pgh::combus
