#pragma once

#include "data/PORow.h"
#include "sheet/CellWrites.h"
#include "shell/Result.h"

#include <QVector>

// The header of a PO on the first page pair: every header cell of both sheets, in
// the order of the cell map (DetailSheet first), with the first page's marks. A
// missing column or a coded column that is not numeric is an error naming the PO
// and the column.
Result<QVector<CellWrite>> headerCellWrites(const POHeader& header, int pageCount, int detailSheet,
                                            int amountSheet);
