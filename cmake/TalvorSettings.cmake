# Shared compile settings for every target of the project.
add_library(talvor_settings INTERFACE)
target_compile_features(talvor_settings INTERFACE cxx_std_20)
target_compile_options(talvor_settings INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(talvor_settings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_FOREACH
)
