#pragma once

class QWidget;
struct ImportPreview;

// Shows what an import would do before it is applied, and asks whether to go
// on. The program answers with its preview dialog; tests answer from a script.
class ImportPreviewPrompt {
public:
    virtual ~ImportPreviewPrompt() = default;
    // True for "导入", false for "取消".
    virtual bool confirmImport(QWidget* parent, const ImportPreview& preview) = 0;
};
