#pragma once

#include "sheet/SheetDocument.h"
#include "sheet/uno/UnoValues.h"
#include "shell/Result.h"

#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/script/provider/XScript.hpp>

#include <QString>
#include <QVector>

#include <optional>

struct OfficeLink;

// Writes a list of cell blocks inside the office, so that a page of a PO costs one
// request instead of one (or three, with the cursor moves) per block. It is the
// office's own macro language, kept in the private profile's application library:
// no document carries it, and documents' own macros stay off. One writer serves one
// office; it installs the macro the first time it is wanted.
//
// The encoding of blocks, which the document's own writes of single blocks share,
// lives here too.
class BlockWriter {
public:
    // Where a block goes, 0-based, and how it is written; what names it in messages.
    struct Shape {
        QString what;
        int column = 0, row = 0, columns = 0, rows = 0;
        bool typed = false; // a typed entry among the cells: the whole block is typed
    };

    // wanted false: the macro is never installed, every block goes as a request of
    // its own (as when the office cannot run it).
    BlockWriter(OfficeLink& link, bool wanted) : m_link(link), m_wanted(wanted) {}

    // The macro installed and looked up; false (and no error) when this office cannot
    // run it.
    bool ready();

    // Writes the blocks into document in one request, as SheetDocument::setBlocks
    // says. Only once ready() said yes.
    Status write(const css::uno::Reference<css::lang::XComponent>& document,
                 const QVector<BlockWrite>& blocks);

    // The shape of a block; nullopt for one without cells.
    static Result<std::optional<Shape>> shapeOf(int sheet, const QString& topLeft,
                                                const CellBlock& values);
    // Typed entry for a whole block: literal texts get the apostrophe that makes a
    // typed entry text, numbers go as their digits.
    static css::uno::Sequence<css::uno::Sequence<rtl::OUString>>
    typedCells(const CellBlock& values);
    static css::uno::Sequence<css::uno::Sequence<css::uno::Any>> dataCells(const CellBlock& values);

private:
    struct Request;
    Status send(const css::uno::Reference<css::lang::XComponent>& document, Request& request);

    OfficeLink& m_link;
    const bool m_wanted;
    bool m_tried = false;
    css::uno::Reference<css::script::provider::XScript> m_script;
};
