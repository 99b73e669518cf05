#include "preview_list_model.h"

#include "platform/native_path.h"
#include "providers/sorting_provider.h"

#include <QColor>

#include <algorithm>

PreviewListModel::PreviewListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void PreviewListModel::setProvider(SortingProvider *provider)
{
    if (provider == m_provider)
        return;
    if (m_provider)
        disconnect(m_provider, nullptr, this, nullptr);
    m_provider = provider;
    // The view's notification comes at most once a frame, which is as often
    // as the rows can be seen to change.
    if (m_provider)
        connect(m_provider, &SortingProvider::viewChanged, this, &PreviewListModel::refresh);
    refresh();
    Q_EMIT providerChanged();
}

void PreviewListModel::refresh()
{
    static const QList<FileMoveOperation> none;
    const QList<FileMoveOperation> &planned = m_provider ? m_provider->previewOperations() : none;
    const qsizetype wanted = std::min(planned.size(), maxRows);
    const qsizetype kept = std::min(wanted, m_rows.size());

    qsizetype firstChanged = -1;
    qsizetype lastChanged = -1;
    for (qsizetype row = 0; row < kept; ++row) {
        if (m_rows[row] == planned[row])
            continue;
        m_rows[row] = planned[row];
        if (firstChanged < 0)
            firstChanged = row;
        lastChanged = row;
    }
    if (firstChanged >= 0)
        Q_EMIT dataChanged(index(int(firstChanged)), index(int(lastChanged)));

    if (wanted > m_rows.size()) {
        beginInsertRows({}, int(m_rows.size()), int(wanted - 1));
        m_rows.append(planned.mid(m_rows.size(), wanted - m_rows.size()));
        endInsertRows();
    } else if (wanted < m_rows.size()) {
        beginRemoveRows({}, int(wanted), int(m_rows.size() - 1));
        m_rows.erase(m_rows.begin() + wanted, m_rows.end());
        endRemoveRows();
    }
}

int PreviewListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PreviewListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FileMoveOperation &move = m_rows.at(index.row());
    switch (role) {
    case FileNameRole:
        return displayableText(move.fileName());  // a name that is not valid text shows as well as it can
    case FormattedSizeRole:
        return move.formattedSize();
    case CategoryNameRole:
        return move.category().name;
    case CategoryIconRole:
        return move.category().icon;
    case CategoryColorRole:
        return QColor::fromRgba(move.category().color);
    default:
        return {};
    }
}

QHash<int, QByteArray> PreviewListModel::roleNames() const
{
    return {
        {FileNameRole, "fileName"},
        {FormattedSizeRole, "formattedSize"},
        {CategoryNameRole, "categoryName"},
        {CategoryIconRole, "categoryIcon"},
        {CategoryColorRole, "categoryColor"},
    };
}
