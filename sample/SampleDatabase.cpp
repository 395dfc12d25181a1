#include "sample/SampleDatabase.h"

#include "data/DataError.h"
#include "data/Driver.h"
#include "data/ScriptBatches.h"

#include <QDateTime>
#include <QUuid>
#include <array>

namespace Digest {

namespace {

// A small deterministic generator: the same seed gives the same sequence on every machine.
class TSampleRandom {
public:
    explicit TSampleRandom(quint64 seed)
        : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    quint32 Next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return static_cast<quint32>(m_state >> 11);
    }
    int Below(int bound) { return static_cast<int>(Next() % quint32(bound)); }

private:
    quint64 m_state;
};

struct TPart {
    const char* Name;
    const char* Code;
};

constexpr std::array<TPart, 30> Parts = {{
    {"Frame", "FR"},       {"Fork", "FK"},           {"Handlebars", "HB"}, {"Headset", "HS"},
    {"Front Wheel", "FW"}, {"Rear Wheel", "RW"},     {"Crankset", "CS"},   {"Chain", "CH"},
    {"Derailleur", "DR"},  {"Brakes", "BK"},         {"Saddle", "SE"},     {"Pedal", "PD"},
    {"Seat Post", "SP"},   {"Bottom Bracket", "BB"}, {"Tire", "TI"},       {"Tube", "TT"},
    {"Helmet", "HL"},      {"Jersey", "LJ"},         {"Gloves", "GL"},     {"Socks", "SO"},
    {"Shorts", "SH"},      {"Bottle Cage", "BC"},    {"Pump", "PU"},       {"Cable Lock", "LO"},
    {"Rack", "RA"},        {"Fender Set", "FE"},     {"Headlights", "LT"}, {"Bell", "BL"},
    {"Brake Cable", "CB"}, {"Spokes", "SK"},
}};

constexpr std::array<const char*, 18> Lines = {
    "Road-150",     "Road-450",     "Road-650",     "Mountain-100", "Mountain-300", "Mountain-500",
    "Touring-1000", "Touring-2000", "Touring-3000", "HL",           "ML",           "LL",
    "Sport-100",    "Classic",      "Racing",       "Women's",      "Men's",        "All-Purpose",
};

constexpr std::array<const char*, 10> Colors = {"Black",  "Silver", "Red",   "White",        "Blue",
                                                "Yellow", "Grey",   "Multi", "Silver/Black", ""};

constexpr std::array<const char*, 12> Sizes = {"38", "40", "42", "44", "46", "48",
                                               "50", "52", "S",  "M",  "L",  "XL"};

constexpr std::array<const char*, 6> DocumentKinds = {
    "Installation", "Maintenance", "Repair and Service", "Technical Data", "Assembly", "Safety"};

QString Latin(const char* text) {
    return QString::fromLatin1(text);
}

QVariant NullOr(bool isNull, const QVariant& value) {
    return isNull ? QVariant() : value;
}

QVariant Money(double value) {
    return QString::number(value, 'f', 4);
}

// A NULL for a binary column is typed as binary: SQL Server converts no text to binary, not even
// a NULL one, and the ODBC driver declares an untyped NULL as text.
void Run(TDriverSession& session, const QString& sql, const std::vector<QVariant>& params = {}) {
    auto cursor = session.Execute(sql, params);
    while (cursor->NextResult()) {
    }
}

QString ProductName(int index) {
    const int parts = int(Parts.size());
    const int lines = int(Lines.size());
    const int variant = index / (parts * lines);
    QString name = Latin(Lines[size_t((index / parts) % lines)]) + QLatin1Char(' ') +
                   Latin(Parts[size_t(index % parts)].Name);
    if (variant > 0) {
        name += QStringLiteral(", ") + Latin(Sizes[size_t((variant - 1) % int(Sizes.size()))]);
        if (variant > int(Sizes.size()))
            name += QLatin1Char(' ') + QString::number((variant - 1) / int(Sizes.size()) + 1);
    }
    return name;
}

QString ProductNumber(int index) {
    const QString code = Latin(Parts[size_t(index % int(Parts.size()))].Code);
    const QString line = Latin(Lines[size_t((index / int(Parts.size())) % int(Lines.size()))]);
    return code + QLatin1Char('-') + line.left(1).toUpper() +
           QString::number(index + 1).rightJustified(4, QLatin1Char('0'));
}

void InsertProducts(TDriverSession& session, int count) {
    const QString sql = QStringLiteral(
        "insert into Production.Product (Name, ProductNumber, MakeFlag, FinishedGoodsFlag, Color, "
        "SafetyStockLevel, ReorderPoint, StandardCost, ListPrice, Size, Weight, DaysToManufacture, "
        "ProductLine, Class, Style, SellStartDate, SellEndDate, DiscontinuedDate, rowguid, "
        "ModifiedDate) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    static constexpr std::array<int, 6> stockLevels = {4, 60, 100, 500, 800, 1000};
    static constexpr std::array<const char*, 5> productLines = {"R", "M", "T", "S", ""};
    static constexpr std::array<const char*, 4> classes = {"H", "M", "L", ""};
    static constexpr std::array<const char*, 4> styles = {"U", "M", "W", ""};
    const QUuid space = QUuid::fromString(QStringLiteral("{6f1c1d4e-0c55-4b59-9a59-3c1d5e0b7a21}"));
    const QDateTime modified(QDate(2004, 3, 11), QTime(10, 1, 36, 827), Qt::UTC);

    for (int i = 0; i < count; ++i) {
        TSampleRandom random(quint64(i) + 1);
        const bool component = i % 3 == 0; // made in house, not sold as finished goods
        const int stock = stockLevels[size_t(random.Below(int(stockLevels.size())))];
        const double listPrice = component ? 0.0 : 2.0 + random.Below(350000) / 100.0;
        const double standardCost = component ? 0.0 : listPrice * (0.45 + random.Below(20) / 100.0);
        const QString color = Latin(Colors[size_t(random.Below(int(Colors.size())))]);
        const QString line = Latin(productLines[size_t(random.Below(int(productLines.size())))]);
        const QString productClass = Latin(classes[size_t(random.Below(int(classes.size())))]);
        const QString style = Latin(styles[size_t(random.Below(int(styles.size())))]);
        const QString size = random.Below(3) == 0
                                 ? QString()
                                 : Latin(Sizes[size_t(random.Below(int(Sizes.size())))]);
        const bool weighed = random.Below(2) == 0;
        const double weight = 50 + random.Below(300000) / 100.0;
        const QDateTime sellStart(QDate(2001, 7, 1).addMonths(12 * random.Below(3)), QTime(0, 0),
                                  Qt::UTC);
        const bool ended = random.Below(4) == 0;
        const QDateTime sellEnd = sellStart.addDays(365 + random.Below(400));
        const QUuid guid = QUuid::createUuidV5(space, ProductNumber(i));

        Run(session, sql,
            {ProductName(i),
             ProductNumber(i),
             !component || i % 2 == 0,
             !component,
             NullOr(color.isEmpty(), color),
             stock,
             stock * 3 / 4,
             Money(standardCost),
             Money(listPrice),
             NullOr(size.isEmpty(), size),
             NullOr(!weighed, QString::number(weight, 'f', 2)),
             random.Below(5),
             NullOr(line.isEmpty(), line),
             NullOr(productClass.isEmpty(), productClass),
             NullOr(style.isEmpty(), style),
             sellStart,
             NullOr(!ended, sellEnd),
             QVariant(),
             guid.toString(QUuid::WithoutBraces).toUpper(),
             modified});
    }
}

void InsertDocuments(TDriverSession& session, int productCount) {
    const QString document = QStringLiteral(
        "insert into Production.Document (Title, FileName, FileExtension, Revision, ChangeNumber, "
        "Status, DocumentSummary, Document, ModifiedDate) values (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const QString link = QStringLiteral("insert into Production.ProductDocument (ProductID, "
                                        "DocumentID, ModifiedDate) values (?, ?, ?)");
    const QDateTime modified(QDate(2004, 2, 28), QTime(0, 0), Qt::UTC);
    int documentId = 0;
    for (int i = 0; i < productCount; ++i) {
        if (i % 7 != 3)
            continue; // only some products have documents
        TSampleRandom random(quint64(i) * 31 + 7);
        const int documents = 1 + random.Below(3);
        for (int k = 0; k < documents; ++k) {
            const QString kind = Latin(DocumentKinds[size_t((i + k) % int(DocumentKinds.size()))]);
            const QString title =
                kind + QLatin1Char(' ') + Latin(Parts[size_t(i % int(Parts.size()))].Name);
            const QString fileName =
                QStringLiteral("Documents/%1-%2.doc").arg(ProductNumber(i)).arg(k + 1);
            const bool summarised = random.Below(3) != 0;
            const QString summary =
                QStringLiteral(
                    "%1 instructions for %2. Read them before the first use and keep them "
                    "with the product.")
                    .arg(kind, ProductName(i));
            QByteArray content;
            for (int b = 0; b < 64 + random.Below(64); ++b)
                content.append(char(random.Below(256)));
            Run(session, document,
                {title.left(50), fileName, QStringLiteral(".doc"), QString::number(k),
                 random.Below(30), 1 + random.Below(3), NullOr(!summarised, summary),
                 random.Below(4) == 0 ? QVariant(QMetaType::fromType<QByteArray>())
                                      : QVariant(content),
                 modified});
            ++documentId;
            Run(session, link, {i + 1, documentId, modified});
        }
    }
}

} // namespace

void CreateSampleDatabase(TDriverSession& session, int productCount) {
    for (const TScriptBatch& batch : SplitScriptBatches(SampleSchemaScript()))
        Run(session, batch.Text);

    // One transaction for the rows keeps a large sample from costing one disk sync per row.
    bool transaction = true;
    try {
        Run(session, QStringLiteral("begin transaction"));
    } catch (const EDataError&) {
        transaction = false;
    }
    try {
        InsertProducts(session, productCount);
        InsertDocuments(session, productCount);
    } catch (...) {
        if (transaction)
            Run(session, QStringLiteral("rollback transaction"));
        throw;
    }
    if (transaction)
        Run(session, QStringLiteral("commit transaction"));
}

} // namespace Digest
