#pragma once

#include "models/file_move_operation.h"
#include "providers/sorting_provider.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QtQml/qqml.h>

// The first planned moves of a SortingProvider as rows for a list view. It
// holds at most maxRows records, so following the provider costs the same
// whether it plans twenty moves or a hundred thousand.
class PreviewListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SortingProvider *provider READ provider WRITE setProvider NOTIFY providerChanged)
    Q_PROPERTY(int maxRows READ maxRowCount CONSTANT)

public:
    static constexpr qsizetype maxRows = 20;

    enum Role {
        FileNameRole = Qt::UserRole + 1,
        FormattedSizeRole,
        CategoryNameRole,
        CategoryIconRole,
        CategoryColorRole,
    };

    explicit PreviewListModel(QObject *parent = nullptr);

    static int maxRowCount() { return int(maxRows); }
    SortingProvider *provider() const { return m_provider; }
    void setProvider(SortingProvider *provider);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void providerChanged();

private:
    // Brings the rows in line with the provider's first planned moves,
    // touching only the rows that differ.
    void refresh();

    QPointer<SortingProvider> m_provider;
    QList<FileMoveOperation> m_rows;
};
