#pragma once

#include "db/Param.h"

#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QStringList>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace db {
class Query;
}

namespace framework {
class KeyPreview;
class SpeedButton;
class ToolBand;
class ToolBar;
}

// One panel row of DBCtrlGrid1: the controls of one criterion.
class TF_FiltroGlobal2Row : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY(TF_FiltroGlobal2Row)
public:
    explicit TF_FiltroGlobal2Row(QWidget* parent = nullptr);

    QComboBox* DBComboBox3;  // CONECTOR
    QComboBox* DBComboBox1;  // CAMPO
    QComboBox* DBComboBox2;  // OPERADOR
    QLineEdit* DBEdit1;      // VALOR1
    QLineEdit* DBEdit2;      // VALOR2

    void setCurrent(bool current);
};

// The criteria filter dialog: the user lists criteria (connector, field, operator, values);
// Filtro turns them into the condition section of a query's statement, tests it on the server
// and reopens the query with it.
class TF_FiltroGlobal2 : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY(TF_FiltroGlobal2)
public:
    explicit TF_FiltroGlobal2(QWidget* parent = nullptr);
    ~TF_FiltroGlobal2() override;

    // Makes query an empty criteria buffer: five text fields CONECTOR, CAMPO, OPERADOR, VALOR1,
    // VALOR2, rows kept in the local copy only. Does not open it.
    static void prepareCriteriaBuffer(db::Query& query);

    // Shows the dialog for query (which must be open); on OK with valid criteria rewrites the
    // condition section, reopens query and sets OK. Invalid criteria are reported here.
    void Filtro(db::Query& query);

    // True only after the criteria were applied.
    bool OK = false;
    // Fields the screen computes, which the statement carries empty: by upper-case name, a
    // condition whose %1 takes the criterion on the field (say, the key IN a statement that
    // gives the field's values).
    QHash<QString, QString> CamposCalculados;

    framework::ToolBand* Panel_ToolBar;
    framework::ToolBar* ToolBar1;
    framework::SpeedButton* B_OK;
    framework::SpeedButton* B_Cancela;
    QWidget* Panel2;
    QLabel* Label5;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QWidget* DBNavigator1;
    framework::SpeedButton* DBNavigator1Insert;
    framework::SpeedButton* DBNavigator1Delete;
    QScrollArea* DBCtrlGrid1;

    db::Query* Q_Criterio;
    db::Query* QryTeste;

    // Panel rows shown (at least one: an empty buffer shows one blank row that inserts a
    // criterion when edited).
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    TF_FiltroGlobal2Row* row(int index) const { return m_rows.at(std::size_t(index)); }

protected:
    // Runs the test statement (condition "AND 1 = 0", or "WHERE 1 = 0" with no criteria) with
    // the saved parameters; true when it opens. Its failure is not reported.
    bool TestaCriterio(db::Query& test);

    virtual void B_OK1Click();
    virtual void B_Cancela1Click();
    // Row defaults of a new criterion.
    virtual void Q_CriterioAfterInsert();
    virtual void DBEdit1Click(TF_FiltroGlobal2Row* row);
    virtual void DBEdit2Click(TF_FiltroGlobal2Row* row);
    virtual void DBComboBox2Change(TF_FiltroGlobal2Row* row);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::vector<db::Param> ParametersValues;
    QString CampoDefault;

    std::vector<TF_FiltroGlobal2Row*> m_rows;
    QVBoxLayout* m_rowsLayout;
    QStringList m_fieldNames;
    bool m_loading = false;
    bool m_placed = false;

    void syncRows();
    void loadRow(int index);
    void markCurrentRow();
    int indexOf(const TF_FiltroGlobal2Row* row) const;
    void selectRow(int index);
    void writeField(TF_FiltroGlobal2Row* row, const QString& field, const QString& value);
    void insertCriterion();
    void deleteCriterion();
    void restoreParameters(db::Query& query) const;
};
