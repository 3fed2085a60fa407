# Fails when an object file of the core library refers to QWidget or any other
# symbol of Qt Widgets (QApplication, QAbstract*View, QDialog, ...).
execute_process(COMMAND nm -C --undefined-only ${LIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCHALL "[^\n]*(QWidget|QApplication|QDialog|QMessageBox|QAbstractItemView|QMainWindow|QLayout)[^\n]*" hits "${symbols}")
if(hits)
  list(SUBLIST hits 0 10 shown)
  string(REPLACE ";" "\n" shown "${shown}")
  message(FATAL_ERROR "quillmere_core refers to Qt Widgets:\n${shown}")
endif()
message(STATUS "quillmere_core refers to no Qt Widgets class")
