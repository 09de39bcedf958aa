#pragma once

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/uno/Any.hxx>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/Sequence.hxx>
#include <rtl/ustring.hxx>

#include <QFileInfo>
#include <QString>
#include <QUrl>

namespace css = com::sun::star;

// Values as they cross between Qt and UNO, and the names the layer's messages give.
// The layer's files take the short names of UNO's own types from here too.
namespace UnoValues {

using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

inline OUString toOU(const QString& s) {
    return OUString(reinterpret_cast<const sal_Unicode*>(s.utf16()), sal_Int32(s.size()));
}

inline QString toQ(const OUString& s) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(s.getStr()), s.getLength());
}

inline OUString fileUrl(const QString& path) {
    return toOU(
        QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded));
}

inline com::sun::star::beans::PropertyValue prop(const char* name,
                                                 const com::sun::star::uno::Any& value) {
    com::sun::star::beans::PropertyValue p;
    p.Name = rtl::OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

inline QString officeName() {
    return QStringLiteral("表計算ソフト（LibreOffice）");
}

inline QString describeSheet(int sheet) {
    return QStringLiteral("シート %1").arg(sheet + 1);
}

} // namespace UnoValues
