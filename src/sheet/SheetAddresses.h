#pragma once

#include <array>

// Where the template XLSDEF/MST_PO.xls carries each field: the one list of cell
// addresses shared by the code that fills a PO sheet and by the template's tests.
// Restyling the template is free as long as these cells stay where they are and
// stay the top-left cells of their (merged) areas inside the print range.
namespace SheetAddresses {

// Worksheet indexes, 0-based: the template holds these two sheets and no other.
inline constexpr int DetailSheet = 0;
inline constexpr int AmountSheet = 1;
inline constexpr int SheetCount = 2;

// Page geometry: 20 slots of two rows each.
inline constexpr int SlotsPerPage = 20;
inline constexpr int RowsPerSlot = 2;
inline constexpr int DetailFirstRow = 34; // slot i: 34 + 2(i-1), rows 34..73
inline constexpr int AmountFirstRow = 17; // slot i: 17 + 2(i-1), rows 17..56

namespace Detail {
inline constexpr const char* PrintArea = "A1:BK76";

inline constexpr const char* SupplierName = "I3";
inline constexpr const char* PONumber = "AU1";
inline constexpr const char* IssueDate = "BC3";
inline constexpr const char* PageMark = "BC2";
inline constexpr const char* Customer = "H5";
inline constexpr const char* OrderingPerson = "AT5";
inline constexpr const char* DeliveryName = "L7";
inline constexpr const char* DeliveryNameCn = "L8";
inline constexpr const char* DeliveryAddress = "L9";
inline constexpr const char* DeliveryAddressCn = "L10";
inline constexpr const char* DeliveryTel = "H11";
inline constexpr const char* DeliveryFax = "X11";
inline constexpr const char* DeliveryContact = "AN11";
inline constexpr const char* DeliveryCode = "BJ11";
inline constexpr const char* BillTo = "H14";
inline constexpr const char* BillAddress = "H15";
inline constexpr const char* BillTel = "H16";
inline constexpr const char* BillFax = "X16";
inline constexpr const char* BillContact = "AN16";
inline constexpr const char* BillCode = "BD16";
inline constexpr const char* RequestedDate = "K17";
inline constexpr const char* DeliveryForm = "K18";
inline constexpr const char* ShippingMethod = "K19";
inline constexpr const char* FreightCharged = "K20";
inline constexpr const char* FreightTerms = "K21";
inline constexpr const char* PriceBasis = "K22";
inline constexpr const char* Currency = "K23";
inline constexpr const char* LossRate = "AF17";
inline constexpr const char* LossClaim = "AF18";
inline constexpr const char* SalesForm = "AF19";
inline constexpr const char* ConsolidationPoint = "AF20";
inline constexpr const char* ContractNumber = "AF22";
inline constexpr const char* KPNumber = "AF23";
inline constexpr std::array<const char*, 5> SettlementRoute = {"BA17", "BA18", "BA19", "BA20",
                                                               "BA21"};
inline constexpr std::array<const char*, 5> Remarks = {"B27", "B28", "B29", "B30", "B31"};
inline constexpr const char* CaseMark = "AR26";
inline constexpr const char* OrderingParty = "I75";

inline constexpr std::array<const char*, 45> HeaderCells = {SupplierName,
                                                            PONumber,
                                                            IssueDate,
                                                            PageMark,
                                                            Customer,
                                                            OrderingPerson,
                                                            DeliveryName,
                                                            DeliveryNameCn,
                                                            DeliveryAddress,
                                                            DeliveryAddressCn,
                                                            DeliveryTel,
                                                            DeliveryFax,
                                                            DeliveryContact,
                                                            DeliveryCode,
                                                            BillTo,
                                                            BillAddress,
                                                            BillTel,
                                                            BillFax,
                                                            BillContact,
                                                            BillCode,
                                                            RequestedDate,
                                                            DeliveryForm,
                                                            ShippingMethod,
                                                            FreightCharged,
                                                            FreightTerms,
                                                            PriceBasis,
                                                            Currency,
                                                            LossRate,
                                                            LossClaim,
                                                            SalesForm,
                                                            ConsolidationPoint,
                                                            ContractNumber,
                                                            KPNumber,
                                                            "BA17",
                                                            "BA18",
                                                            "BA19",
                                                            "BA20",
                                                            "BA21",
                                                            "B27",
                                                            "B28",
                                                            "B29",
                                                            "B30",
                                                            "B31",
                                                            CaseMark,
                                                            OrderingParty};

// Line columns, rows from DetailFirstRow.
inline constexpr const char* ProductCode = "B";
inline constexpr const char* Name = "J"; // 品名2 one row below 品名1
inline constexpr const char* CustomerProductCode = "AI";
inline constexpr const char* Quantity = "AR";
inline constexpr const char* UnitPrice = "AY";
inline constexpr const char* RetailPrice = "BF";
inline constexpr std::array<const char*, 6> LineColumns = {
    ProductCode, Name, CustomerProductCode, Quantity, UnitPrice, RetailPrice};
// Every cell of this rectangle is a line cell or covered by a line cell's merged
// area: in particular the second row of a slot in the line columns other than the
// name belongs to the line cell above it, so a line column is written as one block
// down the page without touching anything else of the form.
inline constexpr const char* LineArea = "B34:BK73";
} // namespace Detail

namespace Amount {
inline constexpr const char* PrintArea = "A1:BK78";

inline constexpr const char* SupplierName = "H7";
inline constexpr const char* SupplierAddress1 = "H8";
inline constexpr const char* SupplierAddress2 = "H9";
inline constexpr const char* SupplierTel = "H11";
inline constexpr const char* SupplierManager = "H13";
inline constexpr const char* PONumber = "AY7";
inline constexpr const char* IssueDate = "AU11";
inline constexpr const char* OrderingPerson = "AU13";
inline constexpr const char* Remarks = "J60";
inline constexpr const char* BillTo = "S62";
inline constexpr const char* DeliveryName = "L63";
inline constexpr const char* RequestedDate = "S64";
inline constexpr const char* SupplierNameFoot = "D71";
inline constexpr const char* OrderingParty = "AR71";
inline constexpr const char* SupplierManagerFoot = "D77";
inline constexpr const char* PageNumber = "BI3";
inline constexpr const char* PageSlash = "BJ3";
inline constexpr const char* PageCount = "BK3";

inline constexpr std::array<const char*, 18> HeaderCells = {SupplierName,
                                                            SupplierAddress1,
                                                            SupplierAddress2,
                                                            SupplierTel,
                                                            SupplierManager,
                                                            PONumber,
                                                            IssueDate,
                                                            OrderingPerson,
                                                            Remarks,
                                                            BillTo,
                                                            DeliveryName,
                                                            RequestedDate,
                                                            SupplierNameFoot,
                                                            OrderingParty,
                                                            SupplierManagerFoot,
                                                            "BI3",
                                                            "BJ3",
                                                            "BK3"};

// Page totals and the two header values at the foot of the amount list.
inline constexpr const char* QuantityTotal = "AK57";
inline constexpr const char* AmountTotal = "BC57";
inline constexpr const char* Currency = "AT57";
inline constexpr const char* ContractNumber = "AT60";
inline constexpr std::array<const char*, 4> TotalCells = {QuantityTotal, AmountTotal, Currency,
                                                          ContractNumber};

// Line columns, rows from AmountFirstRow.
inline constexpr const char* ProductCode = "D";
inline constexpr const char* Name = "L"; // 品名2 one row below 品名1
inline constexpr const char* Quantity = "AK";
inline constexpr const char* UnitPrice = "AT";
inline constexpr const char* LineAmount = "BC";
inline constexpr std::array<const char*, 5> LineColumns = {ProductCode, Name, Quantity, UnitPrice,
                                                           LineAmount};
inline constexpr const char* LineArea = "D17:BK56"; // as the DetailSheet's
} // namespace Amount

} // namespace SheetAddresses
