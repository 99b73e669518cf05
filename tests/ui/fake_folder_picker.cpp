#include "fake_folder_picker.h"

#include <stdexcept>

FakeFolderPicker::FakeFolderPicker(QObject *parent)
    : FolderPicker(parent)
{
}

std::optional<QString> FakeFolderPicker::getFolderPath()
{
    ++m_timesAsked;
    Q_EMIT asked();
    if (!m_failure.isEmpty())
        throw std::runtime_error(m_failure.toStdString());
    if (m_cancels)
        return std::nullopt;
    return m_answer;
}
