-- Demo data of a meat processor: two companies, cold rooms, expedition, by-products, beef and
-- pork cuts, boxed goods, and a year of movements (2026). Loaded by erp/load --demo.
SET client_min_messages = warning;
SET ROLE talvo_dono;

INSERT INTO talvo_fis.empresa (codigo_empresa, razao_social, nome_fantasia, cnpj, cidade, uf, logotipo) VALUES
    (1, 'Frigorífico São João Ltda', 'Frigorífico São João', '12.345.678/0001-90', 'Chapecó', 'SC',
     decode('89504e470d0a1a0a0000000d49484452000000910000002f08020000006c7abf71000000b14944415478daeddbc10980300c40d18ee0080ee2700ee54caea103f4248498d027ff2a0dbe83a5e238b75dbd1a1e01333153acd91377e50f10f2f8f25764c68c193366cc984d13276c99f2572c381e3366cc983163c68c193366cc983163c6acd9d955dfa32366cc983163c68cd97afbc6e2d33263c68c193366cc98054dfbe92e66cc983163c68cd91adfcfaa9d96f5fb9789193366cc98316b69a65f62d6d0ecbe0ef58a19332598793dd8838899a65eb60d3f5e632ae73a0000000049454e44ae426082', 'hex')),
    (2, 'Carnes Vale do Taquari S.A.', 'Vale do Taquari', '98.765.432/0001-10', 'Lajeado', 'RS', NULL);

-- Accounting: company 1 has closed December 2025 and January 2026; the rest is open.
INSERT INTO talvo_fis.periodo_contabil (codigo_empresa, data_inicial, data_final, situacao, data_fechamento, usuario_fechamento)
SELECT e.codigo_empresa, m, (m + interval '1 month' - interval '1 day'),
       CASE WHEN e.codigo_empresa = 1 AND m < date '2026-02-01' THEN 'F' ELSE 'A' END,
       CASE WHEN e.codigo_empresa = 1 AND m < date '2026-02-01' THEN m + interval '1 month' + interval '5 days 17 hours' END,
       CASE WHEN e.codigo_empresa = 1 AND m < date '2026-02-01' THEN 'CONTADOR' END
  FROM talvo_fis.empresa e
 CROSS JOIN generate_series(timestamp '2025-12-01', timestamp '2026-12-01', interval '1 month') m;

INSERT INTO talvo_mat.material (codigo_material, descricao, codigo_unidade_medida, peso_medio_unidade, preco_referencia) VALUES
    -- beef cuts
    (1001, 'PICANHA BOVINA RESFRIADA', 'KG', 1.2, 62.00),
    (1002, 'ALCATRA BOVINA RESFRIADA', 'KG', 4.5, 38.50),
    (1003, 'CONTRAFILÉ BOVINO RESFRIADO', 'KG', 5.0, 41.00),
    (1004, 'FRALDINHA BOVINA RESFRIADA', 'KG', 1.5, 33.00),
    (1005, 'COSTELA BOVINA CONGELADA', 'KG', 8.0, 19.80),
    (1006, 'ACÉM BOVINO CONGELADO', 'KG', 7.0, 24.50),
    (1007, 'PATINHO BOVINO RESFRIADO', 'KG', 4.0, 32.00),
    (1008, 'COXÃO MOLE BOVINO RESFRIADO', 'KG', 6.0, 34.00),
    (1009, 'CUPIM BOVINO CONGELADO', 'KG', 3.0, 29.00),
    -- pork cuts
    (2001, 'PERNIL SUÍNO COM OSSO', 'KG', 9.0, 14.50),
    (2002, 'LOMBO SUÍNO RESFRIADO', 'KG', 3.0, 21.00),
    (2003, 'COSTELA SUÍNA CONGELADA', 'KG', 2.5, 18.00),
    (2004, 'BARRIGA SUÍNA (PANCETA)', 'KG', 4.0, 19.50),
    (2005, 'PALETA SUÍNA SEM OSSO', 'KG', 5.0, 15.80),
    (2006, 'PÉ SUÍNO SALGADO', 'KG', 0.4, 6.50),
    -- by-products
    (3001, 'SEBO BOVINO INDUSTRIAL', 'KG', NULL, 4.20),
    (3002, 'COURO BOVINO SALGADO', 'UN', 28.0, 95.00),
    (3003, 'FARINHA DE CARNE E OSSO', 'KG', 50.0, 2.10),
    (3004, 'FÍGADO BOVINO CONGELADO', 'KG', 5.0, 9.80),
    (3005, 'BUCHO BOVINO CONGELADO', 'KG', 2.0, 8.50),
    -- boxed goods
    (4001, 'HAMBÚRGUER BOVINO 12X120G', 'CX', 1.44, 29.90),
    (4002, 'LINGUIÇA TOSCANA 10X1KG', 'CX', 10.0, 145.00),
    (4003, 'CARNE MOÍDA BOVINA 10X1KG', 'CX', 10.0, 189.00),
    (4004, 'KIT CHURRASCO FAMÍLIA', 'UN', 2.5, 89.90);

INSERT INTO talvo_ven.produto (codigo_produto, descricao, codigo_material, codigo_unidade_medida)
SELECT m.codigo_material * 10, initcap(m.descricao), m.codigo_material, m.codigo_unidade_medida
  FROM talvo_mat.material m;
-- A second product of the same material (sliced picanha sold in trays).
INSERT INTO talvo_ven.produto (codigo_produto, descricao, codigo_material, codigo_unidade_medida)
VALUES (10011, 'Picanha Bovina Fatiada Bandeja', 1001, 'KG');

INSERT INTO talvo_mat.almoxarifado (codigo_almoxarifado, nome, codigo_empresa, ativo) VALUES
    (10, 'Câmara Fria 01 - Resfriados', 1, 1),
    (11, 'Câmara Fria 02 - Congelados', 1, 1),
    (12, 'Expedição', 1, 1),
    (13, 'Subprodutos e Graxaria', 1, 1),
    (14, 'Industrializados', 1, 1),
    (19, 'Câmara Fria 03 (desativada)', 1, 0),
    (20, 'Câmara Central Taquari', 2, 1),
    (21, 'Expedição Taquari', 2, 1),
    (29, 'Depósito Antigo', 2, 0);

INSERT INTO talvo_mat.objeto_custo (codigo_objeto_custo, descricao, codigo_empresa) VALUES
    (100, 'Desossa bovina', 1),
    (101, 'Desossa suína', 1),
    (102, 'Expedição', 1),
    (103, 'Graxaria', 1),
    (104, 'Industrializados', 1),
    (200, 'Desossa Taquari', 2),
    (201, 'Expedição Taquari', 2);

-- What each warehouse stocks; movements are charged to the cost object of the process that
-- handles the item there (expedition for the expedition, the cutting room for the cuts...).
INSERT INTO talvo_mat.almoxarifado_material (codigo_almoxarifado, codigo_material, codigo_objeto_custo)
SELECT v.a, m,
       CASE WHEN v.a IN (12, 21) THEN CASE v.a WHEN 12 THEN 102 ELSE 201 END
            WHEN v.a >= 20 THEN 200
            WHEN m < 2000 THEN 100 WHEN m < 3000 THEN 101 WHEN m < 4000 THEN 103 ELSE 104 END
  FROM (VALUES
    (10, ARRAY[1001, 1002, 1003, 1004, 1007, 1008, 2002]),
    (11, ARRAY[1005, 1006, 2001, 2003, 2004, 2005, 3004, 3005]),
    (12, ARRAY[1001, 1002, 1003, 1005, 2001, 2002, 4001, 4002, 4003]),
    (13, ARRAY[3001, 3002, 3003]),
    (14, ARRAY[4001, 4002, 4003]),
    (19, ARRAY[1002, 1005, 2003]),
    (20, ARRAY[1002, 1003, 1006, 2001, 2002, 2005]),
    (21, ARRAY[1002, 1003, 2001, 4002])
) v(a, ms), unnest(v.ms) m;

-- A year of movements; the inactive cold room stopped in 2025, the old depot has none.
CALL talvo_mat.gera_movimentos(10, 6000);
CALL talvo_mat.gera_movimentos(11, 4000);
CALL talvo_mat.gera_movimentos(12, 5000);
CALL talvo_mat.gera_movimentos(13, 1500);
CALL talvo_mat.gera_movimentos(14, 2000);
CALL talvo_mat.gera_movimentos(19, 300, 2025);
CALL talvo_mat.gera_movimentos(20, 3000);
CALL talvo_mat.gera_movimentos(21, 2000);

-- Boxes of hamburger sent to the expedition on 10 March before the production order that made
-- them was posted (on the 13th): the plant's stock is below zero from the 10th to the 12th.
WITH saldo AS (
    SELECT max(s.saldo) AS maior
      FROM (SELECT d.dia, sum(sum(CASE c.operacao WHEN 'E' THEN c.quantidade ELSE -c.quantidade END))
                              OVER (ORDER BY d.dia) AS saldo
              FROM talvo_mat.conta_corrente_estoque c
              CROSS JOIN LATERAL (SELECT c.data_saldo::date AS dia) d
             WHERE c.codigo_almoxarifado = 14 AND c.codigo_material = 4001 AND c.data_saldo < date '2026-03-13'
             GROUP BY d.dia) s
     WHERE s.dia >= date '2026-03-10'
),
lancamento (dia, operacao, especie, tipo, documento, historico, digitado) AS (
    VALUES (timestamp '2026-03-10', 'S', 'TRF', 11, '310001',
            'Transferência para a expedição lançada antes da ordem de produção.', timestamp '2026-03-10 16:20'),
           (timestamp '2026-03-13', 'E', 'OP', 1, '310002',
            'Ordem de produção de 09/03 lançada com atraso.', timestamp '2026-03-13 08:05')
)
INSERT INTO talvo_mat.conta_corrente_estoque
       (codigo_almoxarifado, codigo_material, codigo_objeto_custo, data_saldo, valor_unitario, valor_total,
        especie, documento, operacao, codigo_tipo_movimentacao, quantidade_digitada, codigo_unidade_digitada,
        quantidade, quantidade2, peso1, peso2, historico, usuario, nome_terminal, data_digitacao, codigo_empresa,
        origem)
SELECT 14, 4001, 104, l.dia, 29.90, round((saldo.maior + 40) * 29.90, 2), l.especie, l.documento, l.operacao,
       l.tipo, saldo.maior + 40, 'CX', saldo.maior + 40, saldo.maior + 40, round((saldo.maior + 40) * 1.44 * 1.015, 5),
       round((saldo.maior + 40) * 1.44, 5), l.historico, 'RCOSTA', 'PCP03', l.digitado, 1, 'DIGITADO'
  FROM saldo, lancamento l
 ORDER BY l.dia;

RESET ROLE;
