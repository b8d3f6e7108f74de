-- Tables of the ERP that the module reads and writes, with the columns and rules the ERP gives them.
-- Oracle types: NUMBER -> numeric, VARCHAR2 -> varchar, DATE -> timestamp(0), BLOB -> bytea.

-- Configuration: one row of switches.
CREATE TABLE talvo.config_talvo (
    estoque_automatico     numeric(1) NOT NULL DEFAULT 0 CHECK (estoque_automatico IN (0, 1)),
    integracao_totvs       numeric(1) NOT NULL DEFAULT 0 CHECK (integracao_totvs IN (0, 1)),
    nome_sistema           varchar(60) NOT NULL DEFAULT 'TALVO ERP',
    casas_decimais_custo   numeric(1) NOT NULL DEFAULT 6,
    dias_tolerancia_fechamento numeric(3) NOT NULL DEFAULT 5
);

-- Companies.
CREATE TABLE talvo_fis.empresa (
    codigo_empresa  numeric(4) PRIMARY KEY,
    razao_social    varchar(100) NOT NULL,
    nome_fantasia   varchar(60),
    cnpj            varchar(18),
    cidade          varchar(60),
    uf              varchar(2),
    logotipo        bytea
);

-- ERP users (database login names in upper case, as Oracle reports them) and their rights.
-- A right column holds 1 when the action is denied, NULL when allowed.
CREATE TABLE talvo.usuario (
    usuario         varchar(30) PRIMARY KEY CHECK (usuario = upper(usuario)),
    nome            varchar(100) NOT NULL,
    no_insert       numeric(1) CHECK (no_insert = 1),
    no_update       numeric(1) CHECK (no_update = 1),
    no_delete       numeric(1) CHECK (no_delete = 1),
    todas_empresas  numeric(1) NOT NULL DEFAULT 0 CHECK (todas_empresas IN (0, 1)),
    ativo           numeric(1) NOT NULL DEFAULT 1 CHECK (ativo IN (0, 1))
);

-- Companies a user may see (besides every company for todas_empresas = 1).
CREATE TABLE talvo.usuario_empresa (
    usuario         varchar(30) NOT NULL REFERENCES talvo.usuario ON DELETE CASCADE,
    codigo_empresa  numeric(4) NOT NULL REFERENCES talvo_fis.empresa,
    PRIMARY KEY (usuario, codigo_empresa)
);

-- Salted SHA-256 of the application roles' passwords; only the owner reads it.
CREATE TABLE talvo.role_senha (
    role_name   name PRIMARY KEY,
    salt        text NOT NULL,
    hash        text NOT NULL
);

-- Accounting periods per company; situacao 'F' = closed (the online accounting run refuses
-- anything that would change a closed period), 'A' = open.
CREATE TABLE talvo_fis.periodo_contabil (
    codigo_empresa      numeric(4) NOT NULL REFERENCES talvo_fis.empresa,
    data_inicial        timestamp(0) NOT NULL,
    data_final          timestamp(0) NOT NULL,
    situacao            varchar(1) NOT NULL DEFAULT 'A' CHECK (situacao IN ('A', 'F')),
    data_fechamento     timestamp(0),
    usuario_fechamento  varchar(30),
    PRIMARY KEY (codigo_empresa, data_inicial),
    CHECK (data_final >= data_inicial),
    CHECK (situacao = 'A' OR data_fechamento IS NOT NULL)
);

-- Units of measure.
CREATE TABLE talvo_mat.unidade_medida (
    codigo_unidade_medida   varchar(3) PRIMARY KEY,
    descricao               varchar(40) NOT NULL,
    casas_decimais          numeric(1) NOT NULL DEFAULT 3
);

-- Materials (the stock item; products point to them).
CREATE TABLE talvo_mat.material (
    codigo_material         numeric(10) PRIMARY KEY,
    descricao               varchar(100) NOT NULL,
    codigo_unidade_medida   varchar(3) NOT NULL REFERENCES talvo_mat.unidade_medida,
    peso_medio_unidade      numeric(12,5),          -- kg per piece/box, for the units column
    preco_referencia        numeric(18,6),          -- reference cost per unit of measure
    ativo                   numeric(1) NOT NULL DEFAULT 1 CHECK (ativo IN (0, 1))
);

-- Products (sales items) and their material.
CREATE TABLE talvo_ven.produto (
    codigo_produto          numeric(10) PRIMARY KEY,
    descricao               varchar(100) NOT NULL,
    codigo_material         numeric(10) NOT NULL REFERENCES talvo_mat.material,
    codigo_unidade_medida   varchar(3) REFERENCES talvo_mat.unidade_medida,
    ativo                   numeric(1) NOT NULL DEFAULT 1 CHECK (ativo IN (0, 1))
);
CREATE INDEX produto_material_ix ON talvo_ven.produto (codigo_material);

-- Warehouses (almoxarifados): cold rooms, expedition, by-products...
CREATE TABLE talvo_mat.almoxarifado (
    codigo_almoxarifado     numeric(6) PRIMARY KEY,
    nome                    varchar(60) NOT NULL,
    codigo_empresa          numeric(4) NOT NULL REFERENCES talvo_fis.empresa,
    ativo                   numeric(1) NOT NULL DEFAULT 1 CHECK (ativo IN (0, 1)),
    UNIQUE (codigo_almoxarifado, codigo_empresa)
);

-- Materials a warehouse stocks, and the cost object their movements are charged to.
CREATE TABLE talvo_mat.almoxarifado_material (
    codigo_almoxarifado     numeric(6) NOT NULL REFERENCES talvo_mat.almoxarifado,
    codigo_material         numeric(10) NOT NULL REFERENCES talvo_mat.material,
    codigo_objeto_custo     numeric(6),
    PRIMARY KEY (codigo_almoxarifado, codigo_material)
);

-- Movement types.
CREATE TABLE talvo_mat.tipo_movimentacao (
    codigo_tipo_movimentacao numeric(4) PRIMARY KEY,
    descricao               varchar(60) NOT NULL,
    operacao                varchar(1) NOT NULL CHECK (operacao IN ('E', 'S'))
);

-- Cost objects (cost centres of the plant).
CREATE TABLE talvo_mat.objeto_custo (
    codigo_objeto_custo     numeric(6) PRIMARY KEY,
    descricao               varchar(60) NOT NULL,
    codigo_empresa          numeric(4) REFERENCES talvo_fis.empresa
);

ALTER TABLE talvo_mat.almoxarifado_material
    ADD FOREIGN KEY (codigo_objeto_custo) REFERENCES talvo_mat.objeto_custo;

-- The stock ledger: one row per movement. Quantities are positive; OPERACAO gives the direction.
CREATE SEQUENCE talvo_mat.seq_conta_corrente_estoque START WITH 100001;

CREATE TABLE talvo_mat.conta_corrente_estoque (
    -- bigint, as Oracle's NUMBER(12) keys map: its comparisons are leakproof, so a login's
    -- WHERE SEQUENCIAL_MATERIAL = :x can use the primary key under the row policy
    sequencial_material      bigint PRIMARY KEY
                             DEFAULT nextval('talvo_mat.seq_conta_corrente_estoque'),
    codigo_almoxarifado      numeric(6) NOT NULL,
    codigo_material          numeric(10) NOT NULL REFERENCES talvo_mat.material,
    codigo_objeto_custo      numeric(6) REFERENCES talvo_mat.objeto_custo,
    data_saldo               timestamp(0) NOT NULL CHECK (data_saldo = date_trunc('day', data_saldo)),
    valor_unitario           numeric(18,6) NOT NULL DEFAULT 0,
    valor_total              numeric(18,2) NOT NULL DEFAULT 0,
    especie                  varchar(5),
    documento                varchar(20),
    operacao                 varchar(1) NOT NULL CHECK (operacao IN ('E', 'S')),
    codigo_tipo_movimentacao numeric(4) REFERENCES talvo_mat.tipo_movimentacao,
    quantidade_digitada      numeric(18,5),
    codigo_unidade_digitada  varchar(3) REFERENCES talvo_mat.unidade_medida,
    quantidade               numeric(18,5) NOT NULL DEFAULT 0 CHECK (quantidade >= 0),
    quantidade2              numeric(18,5) NOT NULL DEFAULT 0 CHECK (quantidade2 >= 0),
    peso1                    numeric(18,5),
    peso2                    numeric(18,5),
    historico                varchar(4000),
    usuario                  varchar(30) NOT NULL DEFAULT upper(session_user),
    nome_terminal            varchar(60) DEFAULT upper(coalesce(nullif(current_setting('application_name', true), ''), 'TERMINAL')),
    data_digitacao           timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    codigo_empresa           numeric(4) NOT NULL,
    origem                   varchar(20) NOT NULL DEFAULT 'DIGITADO',
    -- transaction that wrote this version of the row (set by the server, see below)
    xid_versao               xid8 NOT NULL DEFAULT pg_current_xact_id(),
    -- the company of a movement is its warehouse's
    CONSTRAINT conta_corrente_estoque_almoxarifado_fk FOREIGN KEY (codigo_almoxarifado, codigo_empresa)
        REFERENCES talvo_mat.almoxarifado (codigo_almoxarifado, codigo_empresa)
);
CREATE INDEX conta_corrente_estoque_alm_ix
    ON talvo_mat.conta_corrente_estoque (codigo_almoxarifado, codigo_material, data_saldo);
-- The ledger reads a warehouse's movements in entry order: this index hands them out in that
-- order, so the first rows need no sort of the rest.
CREATE INDEX conta_corrente_estoque_alm_seq_ix
    ON talvo_mat.conta_corrente_estoque (codigo_almoxarifado, sequencial_material);
-- The planner cannot know which warehouse a ledger reads (its bounds are computed when the
-- statement runs); most hold a small share of the movements, so it should take the warehouse's
-- index rather than walk the entry numbers of every warehouse.
ALTER TABLE talvo_mat.conta_corrente_estoque ALTER COLUMN codigo_almoxarifado SET (n_distinct = 1000);
-- A one-product ledger reads that material's movements in entry order.
CREATE INDEX conta_corrente_estoque_alm_mat_seq_ix
    ON talvo_mat.conta_corrente_estoque (codigo_almoxarifado, codigo_material, sequencial_material);
CREATE INDEX conta_corrente_estoque_emp_ix
    ON talvo_mat.conta_corrente_estoque (codigo_empresa, data_saldo);

-- A movement written without its company gets its warehouse's.
CREATE FUNCTION talvo_mat.conta_corrente_estoque__empresa()
RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    empresa numeric;
BEGIN
    SELECT a.codigo_empresa INTO empresa
      FROM talvo_mat.almoxarifado a WHERE a.codigo_almoxarifado = NEW.codigo_almoxarifado;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'ORA-20020: Almoxarifado % não cadastrado.', NEW.codigo_almoxarifado;
    END IF;
    NEW.codigo_empresa := empresa;
    RETURN NEW;
END
$$;
CREATE TRIGGER conta_corrente_estoque_empresa
    BEFORE INSERT ON talvo_mat.conta_corrente_estoque
    FOR EACH ROW WHEN (NEW.codigo_empresa IS NULL)
    EXECUTE FUNCTION talvo_mat.conta_corrente_estoque__empresa();

-- A new unit value carries the movement's total with it (quantity x unit value), so that the
-- ledger's totals and average cost follow a cost adjustment. A statement that sets the total
-- itself keeps it.
CREATE FUNCTION talvo_mat.conta_corrente_estoque__valor_total()
RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    NEW.valor_total := round(NEW.quantidade * NEW.valor_unitario, 2);
    RETURN NEW;
END
$$;
CREATE TRIGGER conta_corrente_estoque_valor_total
    BEFORE UPDATE OF valor_unitario ON talvo_mat.conta_corrente_estoque
    FOR EACH ROW WHEN (NEW.valor_unitario IS DISTINCT FROM OLD.valor_unitario
                       AND NEW.valor_total IS NOT DISTINCT FROM OLD.valor_total)
    EXECUTE FUNCTION talvo_mat.conta_corrente_estoque__valor_total();

-- Row versions. A prepared ledger records the moment it was computed (a snapshot); it shows a
-- movement only as that moment saw it. Every version carries the transaction that wrote it,
-- and a version that replaced or removed a movement leaves the old one's key here, so a ledger
-- can tell a movement posted after its moment (not part of it) from one changed or deleted
-- after it (the ledger must be loaded again).
CREATE FUNCTION talvo_mat.conta_corrente_estoque__versao()
RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    NEW.xid_versao := pg_current_xact_id();
    RETURN NEW;
END
$$;
CREATE TRIGGER conta_corrente_estoque_versao
    BEFORE INSERT OR UPDATE ON talvo_mat.conta_corrente_estoque
    FOR EACH ROW EXECUTE FUNCTION talvo_mat.conta_corrente_estoque__versao();

-- Owner-only: who wrote it is known from the transaction, never from the caller.
CREATE TABLE talvo_mat.conta_corrente_estoque_substituida (
    codigo_almoxarifado  numeric(6) NOT NULL,
    codigo_material      numeric(10) NOT NULL,
    data_saldo           timestamp(0) NOT NULL,
    sequencial_material  bigint NOT NULL,
    xid_versao           xid8 NOT NULL,       -- the version that went
    xid_substituicao     xid8 NOT NULL,       -- the transaction that replaced or removed it
    substituida_em       timestamptz NOT NULL DEFAULT pg_catalog.clock_timestamp()
);
CREATE INDEX conta_corrente_estoque_substituida_ix
    ON talvo_mat.conta_corrente_estoque_substituida (codigo_almoxarifado, sequencial_material);
-- Each load drops what is older than a day: by this index it reads only those, however many
-- movements the day changed.
CREATE INDEX conta_corrente_estoque_substituida_em_ix
    ON talvo_mat.conta_corrente_estoque_substituida (substituida_em);

-- Definer rights: the writer of a movement may not read or write this table.
CREATE FUNCTION talvo_mat.conta_corrente_estoque__substituidas()
RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    INSERT INTO talvo_mat.conta_corrente_estoque_substituida
           (codigo_almoxarifado, codigo_material, data_saldo, sequencial_material, xid_versao, xid_substituicao)
    SELECT o.codigo_almoxarifado, o.codigo_material, o.data_saldo, o.sequencial_material, o.xid_versao,
           pg_current_xact_id()
      FROM antigas o;
    RETURN NULL;
END
$$;
CREATE TRIGGER conta_corrente_estoque_substituidas_upd
    AFTER UPDATE ON talvo_mat.conta_corrente_estoque
    REFERENCING OLD TABLE AS antigas
    FOR EACH STATEMENT EXECUTE FUNCTION talvo_mat.conta_corrente_estoque__substituidas();
CREATE TRIGGER conta_corrente_estoque_substituidas_del
    AFTER DELETE ON talvo_mat.conta_corrente_estoque
    REFERENCING OLD TABLE AS antigas
    FOR EACH STATEMENT EXECUTE FUNCTION talvo_mat.conta_corrente_estoque__substituidas();

-- Daily stock balances per warehouse and material, rebuilt by the stock recalculation.
CREATE TABLE talvo_mat.saldo_estoque (
    codigo_empresa       numeric(4) NOT NULL REFERENCES talvo_fis.empresa,
    codigo_almoxarifado  numeric(6) NOT NULL REFERENCES talvo_mat.almoxarifado,
    codigo_material      numeric(10) NOT NULL REFERENCES talvo_mat.material,
    data_saldo           timestamp(0) NOT NULL,
    entradas_kg          numeric(18,5) NOT NULL,
    entradas_un          numeric(18,5) NOT NULL,
    saidas_kg            numeric(18,5) NOT NULL,
    saidas_un            numeric(18,5) NOT NULL,
    saldo_kg             numeric(18,5) NOT NULL,
    saldo_un             numeric(18,5) NOT NULL,
    custo_medio          numeric(18,6),
    data_atualizacao     timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    usuario              varchar(30) NOT NULL DEFAULT upper(session_user),
    PRIMARY KEY (codigo_almoxarifado, codigo_material, data_saldo)
);
CREATE INDEX saldo_estoque_emp_ix ON talvo_mat.saldo_estoque (codigo_empresa, data_saldo);

-- Accounting inconsistencies recorded for the session that hit them. The module reads and
-- empties TALVO_FIS.INCONSISTENCIA_CONTABILIZACAO without naming a session, so the view shows
-- (and lets delete) only the calling session's rows of the login's companies, like Oracle's
-- temporary table does, and only to a session that enabled TALVO_USER with its password. Only
-- the recording package writes rows (a bounded number per session, replaced by its next
-- recording; ended sessions' rows go at anyone's next recording).
CREATE TABLE talvo_fis.inconsistencia_contabilizacao_sessao (
    chave_sessao    text NOT NULL DEFAULT talvo.chave_sessao(),
    usuario         varchar(30) NOT NULL DEFAULT upper(session_user),
    id              bigint GENERATED ALWAYS AS IDENTITY,
    codigo_empresa  numeric(4),
    data            timestamp(0),
    chave           numeric(12),
    especie         varchar(5),
    documento       varchar(20),
    descricao_erro  varchar(4000),
    PRIMARY KEY (chave_sessao, id)
);

CREATE VIEW talvo_fis.inconsistencia_contabilizacao WITH (security_barrier) AS
    SELECT i.codigo_empresa, i.data, i.chave, i.especie, i.documento, i.descricao_erro
      FROM talvo_fis.inconsistencia_contabilizacao_sessao i
     WHERE i.chave_sessao = talvo.chave_sessao()
       AND i.codigo_empresa = ANY ((SELECT talvo.empresas_sessao())::numeric[]);
