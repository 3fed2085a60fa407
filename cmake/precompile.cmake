# Precompiled headers: the Qt and test-framework headers most files include,
# parsed once per target rather than once per file. On a small machine that
# parsing is about half of what building a file costs.
option(QUILLMERE_PCH "Precompile the common Qt and test-framework headers" ON)
set(QUILLMERE_PCH_CORE <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList>
  <QNetworkAccessManager> <QNetworkReply> <QNetworkRequest> <QObject> <QPointer> <QString>
  <QStringList> <QTimer> <QUrl> <functional> <memory> <optional> <vector>)
set(QUILLMERE_PCH_WINDOWS <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QHBoxLayout>
  <QLabel> <QLineEdit> <QMenu> <QPushButton> <QRadioButton> <QTreeView> <QVBoxLayout> <QWebEnginePage>)
set(QUILLMERE_PCH_TESTS <gtest/gtest.h> <QSignalSpy> <QTest>)
# quillmere_precompile(target [WINDOWS] [TESTS]): the core's headers, and those
# of the windows and of the tests when the target uses them.
function(quillmere_precompile target)
  if(NOT QUILLMERE_PCH)
    return()
  endif()
  set(headers ${QUILLMERE_PCH_CORE})
  foreach(kind ${ARGN})
    list(APPEND headers ${QUILLMERE_PCH_${kind}})
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# quillmere_precompile_reuse(target from): the headers precompiled for from,
# reused by target (built with the same options), so that they are parsed once
# for a whole group of libraries.
function(quillmere_precompile_reuse target from)
  if(QUILLMERE_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()
