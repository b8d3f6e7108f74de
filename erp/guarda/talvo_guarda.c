/*
 * talvo_guarda: what the reference ERP database needs of the server that SQL cannot say.
 * scripts/pg-cluster builds it and loads it with shared_preload_libraries; erp/load refuses a
 * server without it.
 *
 *  - A member of TALVO_USER reads no plan. The row-level policies keep other companies' rows out
 *    of every result, but a plan tells about rows it read and threw away (EXPLAIN ANALYZE's
 *    counters, an InitPlan never executed), and its estimates come from statistics of every
 *    company's rows. Like a refused table, the refusal is ORA-01031, the same for every statement.
 *  - Role epochs: every change of the session's current role (SET ROLE, RESET ROLE, SET SESSION
 *    AUTHORIZATION, set_config of 'role', a function's SET role) starts a new epoch, shown
 *    read-only as talvo_guarda.epoca. The role's activation records the epoch its own SET ROLE
 *    starts (talvo.habilita_role), so any later change of role ends it: RESET ROLE followed by
 *    SET ROLE needs the password again. The counter never goes back, not even on rollback.
 *  - Room for what the row policies work out once per transaction: talvo_guarda.habilitada and
 *    talvo_guarda.empresas hold the activation check and the login's companies, each with the
 *    epoch and activation token it was worked out for (talvo.role_habilitada). Only the owner of
 *    the ERP's objects may set them (GRANT SET ON PARAMETER, erp/sql/00_papeis_esquemas.sql),
 *    only by SET or set_config (never from a file, a role's or database's defaults or the
 *    connection's options); the policies set them for the transaction only. No setting may
 *    change during a parallel query, so talvo_guarda.paralelo (read only) says when one runs.
 *  - A posting's monthly totals (talvo_mes_lancamento, the insert trigger of the movements).
 *  - The ledger's figures per material (talvo_pcp.conta_corrente_produto_material) are planned as
 *    the large table they stand for: each movement of a whole warehouse's ledger looks its
 *    material's figures up by their key, but the table holds a few rows per load, and once its
 *    statistics say so the planner scans it whole for every movement instead (a call to the
 *    kernel for the file's size each time: half again the time of a warehouse's ledger).
 */
#include "postgres.h"

#include "access/xact.h"
#include "catalog/namespace.h"
#include "catalog/pg_type.h"
#include "commands/trigger.h"
#include "executor/executor.h"
#include "executor/spi.h"
#include "fmgr.h"
#include "miscadmin.h"
#include "nodes/parsenodes.h"
#include "nodes/pathnodes.h"
#include "optimizer/plancat.h"
#include "tcop/utility.h"
#include "utils/acl.h"
#include "utils/builtins.h"
#include "utils/guc.h"
#include "utils/inval.h"
#include "utils/lsyscache.h"
#include "utils/memutils.h"
#include "utils/regproc.h"
#include "utils/rel.h"
#include "utils/syscache.h"
#include "utils/tuplestore.h"

PG_MODULE_MAGIC;

void _PG_init(void);

static ProcessUtility_hook_type previousUtility = NULL;
static ExecutorEnd_hook_type previousExecutorEnd = NULL;
static get_relation_info_hook_type previousRelationInfo = NULL;

/*
 * A table of the ERP's known by its name. Its OID, once found, is kept until the table's cache
 * entry is invalidated (dropped, altered), so the planner's hook looks nothing up for the other
 * relations it plans.
 */
typedef struct KnownTable {
    const char* schema;
    const char* name;
    Oid relid;
} KnownTable;

static KnownTable movementsTable = {"talvo_mat", "conta_corrente_estoque", InvalidOid};
static KnownTable figuresTable = {"talvo_pcp", "conta_corrente_produto_material", InvalidOid};

static bool isTable(KnownTable* table, Oid relid)
{
    if (!OidIsValid(table->relid)) {
        Oid schema = get_namespace_oid(table->schema, true);
        if (OidIsValid(schema))
            table->relid = get_relname_relid(table->name, schema);
    }
    return OidIsValid(table->relid) && relid == table->relid;
}

static void forgetTables(Datum arg, Oid relid)
{
    if (!OidIsValid(relid) || relid == movementsTable.relid)
        movementsTable.relid = InvalidOid;
    if (!OidIsValid(relid) || relid == figuresTable.relid)
        figuresTable.relid = InvalidOid;
}

static int64 epoch = 0;
static Oid lastRole = InvalidOid; /* InvalidOid: no role set (the login itself) */
static char* epochSetting = NULL;
static char* enabledKept = NULL;
static char* companiesKept = NULL;
static bool parallelSetting = false;

static void newEpoch(void)
{
    ++epoch;
    lastRole = GetCurrentRoleId();
}

/* A role changed by a function call or a function's own setting is seen when a statement ends. */
static void observeRole(void)
{
    if (GetCurrentRoleId() != lastRole)
        newEpoch();
}

static bool isErpUser(Oid role)
{
    Oid erp = get_role_oid("talvo_user", true);
    return OidIsValid(erp) && !superuser_arg(role) && is_member_of_role(role, erp);
}

static bool setsRole(Node* stmt)
{
    if (!IsA(stmt, VariableSetStmt))
        return false;
    const char* name = ((VariableSetStmt*) stmt)->name;
    /* RESET ALL has no name: it resets the role too, and the next observation sees it. */
    return name != NULL && (strcmp(name, "role") == 0 || strcmp(name, "session_authorization") == 0);
}

static void guardUtility(PlannedStmt* pstmt, const char* queryString, bool readOnlyTree,
                         ProcessUtilityContext context, ParamListInfo params, QueryEnvironment* queryEnv,
                         DestReceiver* dest, QueryCompletion* qc)
{
    Node* stmt = pstmt->utilityStmt;
    if (IsA(stmt, ExplainStmt) && isErpUser(GetUserId()))
        ereport(ERROR, (errcode(ERRCODE_INSUFFICIENT_PRIVILEGE), errmsg("ORA-01031: privilégios insuficientes")));
    if (previousUtility)
        previousUtility(pstmt, queryString, readOnlyTree, context, params, queryEnv, dest, qc);
    else
        standard_ProcessUtility(pstmt, queryString, readOnlyTree, context, params, queryEnv, dest, qc);
    /* Every SET ROLE counts, even to the role already set: the activation expects exactly one. */
    if (setsRole(stmt))
        newEpoch();
    else
        observeRole();
}

static void guardExecutorEnd(QueryDesc* queryDesc)
{
    if (previousExecutorEnd)
        previousExecutorEnd(queryDesc);
    else
        standard_ExecutorEnd(queryDesc);
    observeRole();
}

static bool refuseEpoch(char** newval, void** extra, GucSource source)
{
    return source == PGC_S_DEFAULT;
}

static const char* showParallel(void)
{
    return IsInParallelMode() ? "on" : "off";
}

static bool onlyBySet(char** newval, void** extra, GucSource source)
{
    return source == PGC_S_DEFAULT || source == PGC_S_SESSION;
}

static const char* showEpoch(void)
{
    static char text[32];
    snprintf(text, sizeof text, INT64_FORMAT, epoch);
    return text;
}

/*
 * The insert trigger of the movements' monthly totals (erp/sql/12_totais_mes.sql). A posting is
 * one single-row statement whose key usually has its totals row: that row gets the posting with
 * one update. Here the statement's row count is the transition table's, known for free; in SQL it
 * took a scan of the table, and that test with the trigger language's own calls cost a posting
 * about as much as the update. Every other insert (many rows, or a key's first row) goes to the
 * SQL trigger function named by the trigger's argument, with the same trigger data.
 *
 * Definer rights (the writer of a movement may not write the totals), so it refuses any table but
 * the movements (a login could put a trigger on a table of its own), and its statement is parsed
 * with pg_catalog alone on the search path: the caller's path must not choose its operators.
 */
PG_FUNCTION_INFO_V1(talvo_mes_lancamento);

#define POSTING_ARGS 7
static const char* const postingColumns[POSTING_ARGS] = {"codigo_almoxarifado", "codigo_material", "data_saldo",
                                                         "operacao", "quantidade", "quantidade2", "valor_total"};

static SPIPlanPtr postingPlan = NULL;
static FmgrInfo statementFunction;
static Oid statementFunctionOid = InvalidOid;
static char statementFunctionName[2 * NAMEDATALEN + 2];


static SPIPlanPtr preparePosting(void)
{
    static const char* const text =
        "UPDATE talvo_mat.conta_corrente_estoque_mes t"
        "   SET movimentos = t.movimentos + 1,"
        "       entradas = t.entradas + CASE WHEN $4 = 'E' THEN 1 ELSE 0 END,"
        "       entradas_kg = t.entradas_kg + CASE WHEN $4 = 'E' THEN $5 ELSE 0 END,"
        "       entradas_un = t.entradas_un + CASE WHEN $4 = 'E' THEN $6 ELSE 0 END,"
        "       saidas_kg = t.saidas_kg + CASE WHEN $4 = 'E' THEN 0 ELSE $5 END,"
        "       saidas_un = t.saidas_un + CASE WHEN $4 = 'E' THEN 0 ELSE $6 END,"
        "       valor_entradas = t.valor_entradas + CASE WHEN $4 = 'E' THEN $7 ELSE 0 END"
        " WHERE t.codigo_almoxarifado = $1 AND t.codigo_material = $2"
        "   AND t.mes = date_trunc('month', $3)::date";
    Oid types[POSTING_ARGS] = {NUMERICOID, NUMERICOID, TIMESTAMPOID, TEXTOID, NUMERICOID, NUMERICOID, NUMERICOID};
    OverrideSearchPath* path = GetOverrideSearchPath(CurrentMemoryContext);
    SPIPlanPtr plan;
    path->schemas = NIL;
    path->addCatalog = true;
    path->addTemp = false;
    /* the plan keeps this path for any later re-planning */
    PushOverrideSearchPath(path);
    PG_TRY();
    {
        plan = SPI_prepare(text, POSTING_ARGS, types);
    }
    PG_FINALLY();
    {
        PopOverrideSearchPath();
    }
    PG_END_TRY();
    if (plan == NULL)
        elog(ERROR, "talvo_mes_lancamento: %s", SPI_result_code_string(SPI_result));
    SPI_keepplan(plan);
    return plan;
}

/* Adds the one row to its key's totals row; false when the key has none yet. */
static bool addPosting(TriggerData* trigger)
{
    TupleDesc desc = RelationGetDescr(trigger->tg_relation);
    Datum values[POSTING_ARGS];
    char nulls[POSTING_ARGS];
    bool found;
    for (int i = 0; i < POSTING_ARGS; ++i) {
        bool isNull;
        int column = SPI_fnumber(desc, postingColumns[i]);
        if (column <= 0)
            elog(ERROR, "talvo_mes_lancamento: the movements have no column %s", postingColumns[i]);
        values[i] = SPI_getbinval(trigger->tg_trigtuple, desc, column, &isNull);
        nulls[i] = isNull ? 'n' : ' ';
    }
    if (SPI_connect() != SPI_OK_CONNECT)
        elog(ERROR, "talvo_mes_lancamento: SPI_connect failed");
    if (postingPlan == NULL)
        postingPlan = preparePosting();
    if (SPI_execute_plan(postingPlan, values, nulls, false, 0) != SPI_OK_UPDATE)
        elog(ERROR, "talvo_mes_lancamento: the update of the totals failed");
    found = SPI_processed > 0;
    SPI_finish();
    return found;
}

static Datum byStatement(TriggerData* trigger)
{
    LOCAL_FCINFO(call, 0);
    if (trigger->tg_trigger->tgnargs != 1)
        elog(ERROR, "talvo_mes_lancamento: the trigger must name the function for whole statements");
    /* Every row of a bulk statement comes here: the name is looked up again only when it or its
     * function changed, not for each row. */
    if (strcmp(trigger->tg_trigger->tgargs[0], statementFunctionName) != 0
        || !SearchSysCacheExists1(PROCOID, ObjectIdGetDatum(statementFunctionOid))) {
        Oid function = DatumGetObjectId(DirectFunctionCall1(regprocin, CStringGetDatum(trigger->tg_trigger->tgargs[0])));
        statementFunctionOid = InvalidOid;
        fmgr_info_cxt(function, &statementFunction, TopMemoryContext);
        strlcpy(statementFunctionName, trigger->tg_trigger->tgargs[0], sizeof statementFunctionName);
        statementFunctionOid = function;
    }
    InitFunctionCallInfoData(*call, &statementFunction, 0, InvalidOid, (Node*) trigger, NULL);
    return FunctionCallInvoke(call);
}

Datum talvo_mes_lancamento(PG_FUNCTION_ARGS)
{
    TriggerData* trigger = (TriggerData*) fcinfo->context;
    if (!CALLED_AS_TRIGGER(fcinfo) || !TRIGGER_FIRED_AFTER(trigger->tg_event) || !TRIGGER_FIRED_FOR_ROW(trigger->tg_event)
        || !TRIGGER_FIRED_BY_INSERT(trigger->tg_event) || trigger->tg_newtable == NULL)
        elog(ERROR, "talvo_mes_lancamento: not an after-insert row trigger with its new rows");
    if (!isTable(&movementsTable, RelationGetRelid(trigger->tg_relation)))
        ereport(ERROR, (errcode(ERRCODE_INSUFFICIENT_PRIVILEGE), errmsg("ORA-01031: privilégios insuficientes")));
    if (tuplestore_tuple_count(trigger->tg_newtable) == 1 && addPosting(trigger))
        return PointerGetDatum(NULL);
    return byStatement(trigger);
}

static void guardRelationInfo(PlannerInfo* root, Oid relid, bool inheritance, RelOptInfo* rel)
{
    if (previousRelationInfo)
        previousRelationInfo(root, relid, inheritance, rel);
    if (isTable(&figuresTable, relid)) {
        rel->pages = Max(rel->pages, (BlockNumber) 10000);
        rel->tuples = Max(rel->tuples, 1000000.0);
    }
}

void _PG_init(void)
{
    DefineCustomStringVariable("talvo_guarda.epoca", "Epoch of the session's current role (read only).", NULL,
                               &epochSetting, "", PGC_SUSET,
                               GUC_NO_RESET_ALL | GUC_NOT_IN_SAMPLE | GUC_DISALLOW_IN_FILE, refuseEpoch, NULL,
                               showEpoch);
    DefineCustomStringVariable("talvo_guarda.habilitada", "The role's activation as checked in this transaction.",
                               NULL, &enabledKept, "", PGC_SUSET, GUC_NOT_IN_SAMPLE | GUC_DISALLOW_IN_FILE,
                               onlyBySet, NULL, NULL);
    DefineCustomStringVariable("talvo_guarda.empresas", "The login's companies as read in this transaction.", NULL,
                               &companiesKept, "", PGC_SUSET, GUC_NOT_IN_SAMPLE | GUC_DISALLOW_IN_FILE, onlyBySet,
                               NULL, NULL);
    DefineCustomBoolVariable("talvo_guarda.paralelo", "Whether a parallel query is running (read only).", NULL,
                             &parallelSetting, false, PGC_INTERNAL, GUC_NOT_IN_SAMPLE | GUC_DISALLOW_IN_FILE, NULL,
                             NULL, showParallel);
    MarkGUCPrefixReserved("talvo_guarda");
    previousUtility = ProcessUtility_hook;
    ProcessUtility_hook = guardUtility;
    previousExecutorEnd = ExecutorEnd_hook;
    ExecutorEnd_hook = guardExecutorEnd;
    CacheRegisterRelcacheCallback(forgetTables, (Datum) 0);
    previousRelationInfo = get_relation_info_hook;
    get_relation_info_hook = guardRelationInfo;
}
