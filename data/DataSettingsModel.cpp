/*
 * Keeps the sixteen grid rows as text and moves them between three forms: the definitions in force
 * (appliedForm), the typed SettingsForm that DataSettings reads and writes (form and showForm),
 * and the cells themselves. Edits arrive through setData, which routes them to the name rule, the
 * number rule or the Type and Color lists. The number rule shares one remembered float for the
 * whole grid: GridBeforeEdit and each accepted number set it, and a refused entry puts it back.
 * Only BtOkClick writes the chart's definitions; it notes each row's earlier Active flag so that
 * only rows whose flag flipped go on or off the chart.
 */
#include "data/DataSettingsModel.h"

#include "data/CaptureState.h"
#include "data/ChartModel.h"
#include "data/DataSettings.h"
#include "data/IniFile.h"
#include "data/SettingsForm.h"
#include "data/TVarType.h"
#include "data/VarColors.h"
#include "data/VariableDefinitions.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

const QString DataSettingsModel::GridHint = QStringLiteral("Enter variables parameters here");

namespace {

const QString ErrorCaption = QStringLiteral("Error");
const QString WrongValue = QStringLiteral("Wrong value!");
const QString GridError = QStringLiteral("grid error!");

// Indexed by Column, so the order must follow the enum; the array's size ties the count to
// ColumnCount.
const std::array<const char*, DataSettingsModel::ColumnCount> Headers = {
    "N", "Active", "Variable Name", "Type", "Sign", "Scale", "Offset", "Color"};

// A linear, case-sensitive search by exact name. The -1 result is what callers read as "names no
// colour": the cell is refused or left as it was.
int colorIndex(const QString& name)
{
    for (int i = 0; i < int(VarColors.size()); ++i)
        if (name == QLatin1String(VarColors[size_t(i)].name))
            return i;
    return -1;
}

// There is no bounds check here, so the index must lie within VarColors.
QString colorName(int index)
{
    return QString::fromLatin1(VarColors[size_t(index)].name);
}

// The space and the punctuation around the digits: what a name in a command cannot hold.
bool forbiddenInName(QChar c)
{
    // 32..47 are the space and ! through /, and 58..64 are : through @. Letters, digits and codes
    // above 64 such as _ and [ stay. For example, "a b.c" keeps "abc".
    const char16_t code = c.unicode();
    return (code >= 32 && code <= 47) || (code >= 58 && code <= 64);
}

// A spin box's text: text that is not an integer is the box's minimum.
qint64 spinBoxValue(const QString& text, int min)
{
    // The text is trimmed and read as 64 bits, so " 40000 " gives 40000 for the clamp to bring
    // down. Empty or non-numeric text gives the minimum.
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : min;
}

// A Scale or Offset is kept in single precision: a number it cannot hold is no value.
std::optional<float> single(std::optional<double> value)
{
    // The negated <= also refuses NaN, because every comparison with NaN is false, and it refuses
    // infinities too. For example, 1e39 gives nullopt, while 3e38 becomes a float.
    if (!value || !(std::abs(*value) <= double(std::numeric_limits<float>::max())))
        return std::nullopt;
    return float(*value);
}

} // namespace

DataSettingsModel::DataSettingsModel(ChartModel& chart, CaptureState& capture, UiPort& ui,
                                     const ProgramFiles::Location& startupFile,
                                     const QLocale& locale, QObject* parent)
    : QAbstractTableModel(parent), m_chart(chart), m_capture(capture), m_ui(ui),
      m_startup(ui, startupFile, locale), m_locale(locale)
{}

// Passes the scroll value already held, so only the decimation is replaced.
void DataSettingsModel::setDecimationText(const QString& text)
{
    setCaptureSettings(spinBoxValue(text, DecimationMin), m_scroll);
}

void DataSettingsModel::setScrollText(const QString& text)
{
    setCaptureSettings(m_decimation, spinBoxValue(text, ScrollMin));
}

void DataSettingsModel::setAxisXIsTime(bool time)
{
    // A radio button that reports the state already held sends no signal.
    if (time == m_axisXIsTime)
        return;
    m_axisXIsTime = time;
    Q_EMIT captureSettingsChanged();
}

void DataSettingsModel::FormActivate()
{
    showForm(appliedForm());
    // appliedForm carries no AxisX. showForm has already signalled through setCaptureSettings
    // before this assignment, so the signal is sent again for the radio buttons.
    m_axisXIsTime = m_chart.definitions().AxisX;
    Q_EMIT captureSettingsChanged();
}

SettingsForm DataSettingsModel::appliedForm() const
{
    const VariableDefinitions& defs = m_chart.definitions();
    SettingsForm shown;
    shown.decimation = defs.Decimation;
    shown.scroll = defs.Scroll;
    for (int i = 0; i < RowCount; ++i) {
        const TDataVariable& d = defs.DataVars[size_t(i)];
        SettingsForm::Row& row = shown.rows[size_t(i)];
        row.active = d.Active;
        // A code from a hand-edited file that names no entry leaves the cell as it was.
        row.type = varTypeText(d.Type).isEmpty() ? -1 : d.Type;
        row.sign = d.Sign;
        row.scale = double(d.Scale);
        row.offset = double(d.Offset);
        row.name = defs.Names[size_t(i)];
        // An index past VarColors is marked -1 the same way, so the Color cell keeps its text.
        row.color = defs.Colors[size_t(i)] < VarColors.size() ? defs.Colors[size_t(i)] : -1;
    }
    return shown;
}

void DataSettingsModel::GridBeforeEdit(int column, int row)
{
    if (column != ColScale && column != ColOffset)
        return;
    // Reads the cell as it stands before the edit, so a refused entry can be restored to this
    // value.
    if (const std::optional<float> value = single(number(textCell(column, row))))
        m_remembered = *value;
    else
        m_ui.beep();
}

void DataSettingsModel::GridAfterEdit(int column, int row, const QString& text)
{
    switch (column) {
    case ColName:
        applyNameRule(row, text);
        break;
    case ColScale:
    case ColOffset:
        applyNumberRule(column, row, text);
        break;
    case ColType:
        // Text outside the list leaves the cell unchanged, with no message.
        if (varTypeFromText(text) >= 0)
            setCell(column, row, text);
        break;
    case ColColor:
        if (colorIndex(text) >= 0)
            setCell(column, row, text);
        break;
    default:
        break;
    }
}

void DataSettingsModel::setChecked(int column, int row, bool checked)
{
    if (column != ColActive && column != ColSign)
        return;
    // The row is not checked, so it must lie in 0..RowCount-1.
    Row& r = m_rows[size_t(row)];
    bool& cell = column == ColActive ? r.active : r.sign;
    if (cell == checked)
        return;
    cell = checked;
    cellChanged(column, row);
}

// For example, "my var!" leaves "myvar" in the cell, and two error boxes follow.
void DataSettingsModel::applyNameRule(int row, const QString& text)
{
    QString kept;
    int dropped = 0;
    for (const QChar c : text) {
        if (forbiddenInName(c))
            ++dropped;
        else
            kept.append(c);
    }
    // The cell shows what remains before the boxes tell of each character taken out.
    setCell(ColName, row, kept);
    for (int i = 0; i < dropped; ++i)
        showError(WrongValue);
}

void DataSettingsModel::applyNumberRule(int column, int row, const QString& text)
{
    // Either mark separates the decimals, whatever the locale uses.
    QString entered = text;
    // With a comma locale, "1.5" becomes "1,5"; with a point locale, "1,5" becomes "1.5".
    const QString separator = m_locale.decimalPoint();
    entered.replace(QLatin1Char('.'), separator).replace(QLatin1Char(','), separator);
    if (const std::optional<float> value = single(number(entered))) {
        m_remembered = *value;
        // The accepted text is stored as entered, after the separator change, and is not
        // reformatted.
        setCell(column, row, entered);
        return;
    }
    // For example, the cell held 2.5 when the edit began, and "abc" is typed: the cell shows "2.5"
    // again and the error box appears.
    setCell(column, row, numberText(double(m_remembered)));
    showError(WrongValue);
}

void DataSettingsModel::BtOkClick()
{
    VariableDefinitions& defs = m_chart.definitions();
    m_chart.clearAll();
    m_capture.RestartCapture();
    defs.Decimation = m_decimation;
    defs.Scroll = m_scroll;
    defs.AxisX = m_axisXIsTime;

    // The earlier Active flags must be taken before the loop overwrites them; the second loop
    // compares against them.
    std::array<bool, RowCount> wasActive{};
    for (int i = 0; i < RowCount; ++i) {
        const Row& row = m_rows[size_t(i)];
        TDataVariable& d = defs.DataVars[size_t(i)];
        wasActive[size_t(i)] = d.Active;
        d.Active = row.active;
        // A Type text that names no entry keeps the type in force.
        if (const int type = varTypeFromText(row.type); type >= 0)
            d.Type = quint8(type);
        d.Sign = row.sign;
        // A cell that holds no number keeps the value in force.
        d.Scale = single(number(row.scale)).value_or(d.Scale);
        d.Offset = single(number(row.offset)).value_or(d.Offset);
        m_chart.series(i).setTitle(row.name);
        // The names and colours go to the series and are not written into defs here.
        if (const int color = colorIndex(row.color); color >= 0)
            m_chart.series(i).setColorIndex(quint8(color));
    }

    // A failure has its message; the definitions are in force all the same, so the chart
    // follows them either way.
    m_startup.write(defs);

    // Only transitions count. A row active both before and after is not added again, and a row off
    // both times is left alone.
    for (int i = 0; i < RowCount; ++i) {
        const bool active = defs.DataVars[size_t(i)].Active;
        if (active && !wasActive[size_t(i)])
            m_chart.putOnChart(i);
        else if (!active && wasActive[size_t(i)])
            m_chart.takeOffChart(i);
    }
    // The refresh happens only when at least one series is on the chart.
    if (m_chart.seriesOnChartCount() > 0)
        m_chart.refresh();
    Q_EMIT applied();
}

void DataSettingsModel::LoadClick()
{
    const QString path = m_ui.chooseFile(fileRequest(UiPort::FileMode::Open));
    // An empty path leaves the controls untouched.
    if (!path.isEmpty())
        loadFile(path);
}

bool DataSettingsModel::loadFile(const QString& path)
{
    IniFile file;
    if (!file.load(path)) {
        showError(GridError);
        return false;
    }
    // Starts from the current cells, so whatever loadForm does not overwrite (the names and the
    // later rows on failure) keeps what the grid shows. If the file cannot be read, the controls
    // do not change at all.
    SettingsForm loaded = form();
    int failedRow = -1;
    const bool ok = DataSettings::loadForm(file, loaded, m_locale, &failedRow);
    // For example, a failure at row 4 refreshes rows 0..4, keeps row 4's Color cell and keeps
    // every name.
    showForm(loaded, ok ? -1 : failedRow);
    if (!ok)
        showError(GridError);
    return ok;
}

bool DataSettingsModel::fileChangesSettings(const QString& path) const
{
    const SettingsForm applied = appliedForm();
    IniFile file;
    // Starts from the applied form, so anything loadForm leaves untouched compares equal.
    SettingsForm loaded = applied;
    if (!file.load(path) || !DataSettings::loadForm(file, loaded, m_locale))
        return false;
    // The spin boxes bring a value within their limits.
    if (std::clamp(loaded.decimation, DecimationMin, DecimationMax) != applied.decimation ||
        std::clamp(loaded.scroll, ScrollMin, ScrollMax) != applied.scroll)
        return true;
    for (int i = 0; i < RowCount; ++i) {
        const SettingsForm::Row& a = applied.rows[size_t(i)];
        const SettingsForm::Row& b = loaded.rows[size_t(i)];
        // A variable that stays off counts nowhere (scripts name active variables only): the
        // defaults a file leaves to its missing keys make no difference there.
        if (!a.active && !b.active)
            continue;
        // OK keeps numbers in single precision (one it cannot hold keeps the value in force);
        // a Type or Color the file does not name leaves the cell as it is.
        const auto changes = [](double applied, double read) {
            // For example, with 1.0 applied, a read of 1.0000000001 rounds to the same float and
            // counts as no change; a read of 1e40 falls back to 1.0 and also counts as no change.
            return single(read).value_or(float(applied)) != float(applied);
        };
        if (a.active != b.active || a.sign != b.sign || a.name != b.name ||
            changes(a.scale, b.scale) || changes(a.offset, b.offset) ||
            (b.type >= 0 && a.type != b.type) || (b.color >= 0 && a.color != b.color))
            return true;
    }
    return false;
}

void DataSettingsModel::SaveClick()
{
    const QString path = m_ui.chooseFile(fileRequest(UiPort::FileMode::Save));
    if (path.isEmpty())
        return;
    if (!DataSettings::saveFormFile(path, form(), m_locale))
        m_ui.messageBox(QStringLiteral("Unable to write to %1")
                            .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())),
                        QStringLiteral("Taviro"), UiPort::Icon::Error, int(UiPort::Button::Ok));
}

int DataSettingsModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : RowCount;
}

int DataSettingsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DataSettingsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int column = index.column();
    const Row& r = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Display and Edit give the same stored text, so an editor opens on exactly what the cell
        // shows.
        switch (column) {
        case ColN:
            // The N column is 1-based and computed from the row; it is not stored.
            return QString::number(index.row() + 1);
        case ColName:
            return r.name;
        case ColType:
            return r.type;
        case ColScale:
            return r.scale;
        case ColOffset:
            return r.offset;
        case ColColor:
            return r.color;
        default:
            return {};
        }
    case Qt::CheckStateRole:
        if (column == ColActive || column == ColSign)
            return (column == ColActive ? r.active : r.sign) ? Qt::Checked : Qt::Unchecked;
        return {};
    case ColorRgbRole:
        // The colour comes only for the Color column when its text names an entry.
        if (const int color = colorIndex(r.color); column == ColColor && color >= 0)
            return VarColors[size_t(color)].rgb;
        return {};
    case Qt::AccessibleTextRole:
        // A check box cell has no text of its own: it is named after its column.
        if (column == ColActive || column == ColSign)
            return QString::fromLatin1(Headers[size_t(column)]);
        return {};
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return GridHint;
    default:
        return {};
    }
}

bool DataSettingsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    // The result is true even when a rule refused the text; the rule has already restored the cell
    // or left it unchanged.
    if (role == Qt::EditRole)
        GridAfterEdit(index.column(), index.row(), value.toString());
    else if (role == Qt::CheckStateRole)
        setChecked(index.column(), index.row(), value.toInt() == Qt::Checked);
    else
        return false;
    return true;
}

Qt::ItemFlags DataSettingsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    switch (index.column()) {
    // N is neither selectable nor editable, and the check box columns are not editable, so no text
    // edit reaches them.
    case ColN:
        return Qt::ItemIsEnabled;
    case ColActive:
    case ColSign:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    default:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    }
}

QVariant DataSettingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers are empty, so the row numbers come from the N column.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(Headers[size_t(section)]);
    if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole)
        return GridHint;
    return {};
}

std::optional<double> DataSettingsModel::number(const QString& text) const
{
    return DataSettings::toFloat(text, m_locale);
}

QString DataSettingsModel::numberText(double value) const
{
    return DataSettings::fromFloat(value, m_locale);
}

void DataSettingsModel::setCell(int column, int row, const QString& text)
{
    QString& cell = textCell(column, row);
    // Identical text sends no dataChanged.
    if (cell == text)
        return;
    cell = text;
    cellChanged(column, row);
}

QString& DataSettingsModel::textCell(int column, int row)
{
    Row& r = m_rows[size_t(row)];
    switch (column) {
    case ColName:
        return r.name;
    case ColType:
        return r.type;
    case ColScale:
        return r.scale;
    case ColOffset:
        return r.offset;
    // Any other column falls back to Color, so callers must pass only text columns.
    default:
        return r.color;
    }
}

void DataSettingsModel::cellChanged(int column, int row)
{
    const QModelIndex at = index(row, column);
    Q_EMIT dataChanged(at, at);
}

void DataSettingsModel::setCaptureSettings(qint64 decimation, qint64 scroll)
{
    // Clamping happens in 64 bits before the int cast, so 99999999999 becomes 32000 and does not
    // wrap.
    m_decimation = int(std::clamp<qint64>(decimation, DecimationMin, DecimationMax));
    m_scroll = int(std::clamp<qint64>(scroll, ScrollMin, ScrollMax));
    // Also when nothing changed: a box whose text was brought to a limit shows the limit.
    Q_EMIT captureSettingsChanged();
}

void DataSettingsModel::showError(const QString& text)
{
    m_ui.messageBox(text, ErrorCaption, UiPort::Icon::Error, int(UiPort::Button::Ok));
}

UiPort::FileRequest DataSettingsModel::fileRequest(UiPort::FileMode mode) const
{
    UiPort::FileRequest request;
    request.mode = mode;
    // "Load..." and "Save..." open in the folder of the start-up file's write path.
    request.initialFolder = QFileInfo(m_startup.location().writePath).absolutePath();
    // A filter without a label is labelled with its pattern.
    request.filters = {QStringLiteral("*.ini"), QStringLiteral("*.*")};
    if (mode == UiPort::FileMode::Save)
        request.defaultSuffix = QStringLiteral("ini");
    return request;
}

SettingsForm DataSettingsModel::form() const
{
    SettingsForm f;
    f.decimation = m_decimation;
    f.scroll = m_scroll;
    for (int i = 0; i < RowCount; ++i) {
        const Row& r = m_rows[size_t(i)];
        SettingsForm::Row& row = f.rows[size_t(i)];
        row.active = r.active;
        // Here -1 marks a Type or Color text that names no entry.
        row.type = varTypeFromText(r.type);
        row.sign = r.sign;
        // The cells hold numbers the rules accepted or the program wrote; the defaults of a
        // settings file only stand in should one not read back.
        row.scale = number(r.scale).value_or(1.0);
        row.offset = number(r.offset).value_or(0.0);
        row.name = r.name;
        row.color = colorIndex(r.color);
    }
    return f;
}

void DataSettingsModel::showForm(const SettingsForm& f, int failedRow)
{
    // For example, failedRow 2 fills rows 0..2; -1 fills all sixteen rows.
    const int rows = failedRow < 0 ? RowCount : failedRow + 1;
    for (int i = 0; i < rows; ++i) {
        const SettingsForm::Row& row = f.rows[size_t(i)];
        Row& r = m_rows[size_t(i)];
        r.active = row.active;
        if (row.type >= 0)
            r.type = varTypeText(row.type);
        r.sign = row.sign;
        // Numbers are rewritten through fromFloat, so a cell holding "1.50" shows "1.5" after the
        // filling.
        r.scale = numberText(row.scale);
        r.offset = numberText(row.offset);
        if (i != failedRow && row.color >= 0)
            r.color = colorName(row.color);
        if (failedRow < 0)
            r.name = row.name;
    }
    // One signal covers the whole table, not one per cell.
    Q_EMIT dataChanged(index(0, 0), index(RowCount - 1, ColumnCount - 1));
    // Comes last, so the spin boxes are signalled after the cells change; the file's values are
    // clamped too.
    setCaptureSettings(f.decimation, f.scroll);
}
